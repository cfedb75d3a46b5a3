#include <gtest/gtest.h>

#include <ostream>

#include <fstream>
#include <string>
#include <vector>

#include "process.hpp"

namespace zarn_exchange {
namespace {

using testing::run_process;
using testing::Stdout;

constexpr const char* REPORT = MIXED_TIMING_PATH;
constexpr const char* REPORT_WITH_COUNT_0 = MIXED_TIMING_COUNT0_PATH;

const std::string EXPECTED_OUTPUT =
    "0(0)->1(2) sender=[41800003, 40a0008b, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61980000, 64000640, 40a00038, 43a00000, 00000000, 00000000]\n"
    "1(2)->2(64) sender=[41800003, 40a0008e, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61a80000, 64000640, 40a00038, 43a00000, 00000000, 00000000]\n"
    "2(64)->3(66) sender=[41800003, 40a0008b, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61a80000, 64000640, 40a00038, 43a00000, 00000000, 00000000]\n"
    "3(66)->4(128) sender=[41800003, 40a0008e, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61b80000, 64000640, 40a00038, 43a00000, 00000000, 00000000]\n"
    "4(128)->5(130) sender=[41800003, 40a0008b, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61b80000, 64000640, 40a00038, 43a00000, 00000000, 00000000]\n"
    "5(130)->6(192) sender=[41800003, 40a0008e, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61c80000, 64000640, 40a00038, 43a00000, 00000000, 00000000]\n"
    "6(192)->7(194) sender=[41800003, 40a0008b, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61c80000, 64000640, 40a00038, 43a00000, 00000000, 00000000]\n"
    "7(194)->0(0) sender=[41800003, 40a00086, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61980000, 64000640, 40a00038, 43a00000, 00000000, 00000000]\n";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

class MixedTimingArguments : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(MixedTimingArguments, WritesTheEightLinesExactlyWhateverTheArguments) {
    const auto result = run_process(REPORT, GetParam());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, EXPECTED_OUTPUT);
    EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Ignored, MixedTimingArguments,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"--help"},
                                           std::vector<std::string>{"0", "1", "4149", "-x"}));

TEST(MixedTiming, StartedWithStdoutClosedWritesNothingAndSucceeds) {
    const auto result = run_process(REPORT, {}, Stdout::Closed);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
}

struct WriteFailureCase {
    const char* name;
    Stdout stdout_mode;
    const char* message;
    friend std::ostream& operator<<(std::ostream& out, const WriteFailureCase& c) {
        return out << c.name;
    }
};

class MixedTimingWriteFailure : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(MixedTimingWriteFailure, StopsWithStatus101AndTheSystemsError) {
    const auto result = run_process(REPORT, {}, GetParam().stdout_mode);
    EXPECT_EQ(result.signal, 0) << "must not be killed by a signal";
    EXPECT_EQ(result.exit_status, 101);
    const auto lines = lines_of(result.err);
    ASSERT_EQ(lines.size(), 4U) << result.err;
    EXPECT_EQ(lines[0], "");
    EXPECT_TRUE(lines[1].starts_with("thread 'main' (")) << lines[1];
    EXPECT_NE(lines[1].find("examples/mixed_timing.cpp:"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], GetParam().message);
    EXPECT_TRUE(lines[3].starts_with("note: ")) << lines[3];
}

INSTANTIATE_TEST_SUITE_P(
    Stdout, MixedTimingWriteFailure,
    ::testing::Values(
        WriteFailureCase{"reader_gone", Stdout::BrokenPipe,
                         "failed printing to stdout: Broken pipe (os error 32)"},
        WriteFailureCase{"device_full", Stdout::DevFull,
                         "failed printing to stdout: No space left on device (os error 28)"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(MixedTiming, ARefusedPlanStopsWithItsErrorAndTheStepsLocation) {
    const auto result = run_process(REPORT_WITH_COUNT_0, {});
    EXPECT_EQ(result.exit_status, 101);
    EXPECT_EQ(result.out, "");
    const auto lines = lines_of(result.err);
    ASSERT_EQ(lines.size(), 4U) << result.err;
    EXPECT_EQ(lines[0], "");
    // thread 'main' (<tid>) stopped at examples/mixed_timing.cpp:<line>:<column>:
    EXPECT_TRUE(lines[1].starts_with("thread 'main' (")) << lines[1];
    const auto at = lines[1].find(") stopped at examples/mixed_timing.cpp:");
    ASSERT_NE(at, std::string::npos) << lines[1];
    const std::string tid = lines[1].substr(15, at - 15);
    EXPECT_FALSE(tid.empty());
    EXPECT_EQ(tid.find_first_not_of("0123456789"), std::string::npos) << tid;

    // The location names the step that asked for the plan.
    const std::string place = lines[1].substr(at + std::string(") stopped at ").size());
    const auto line_number = std::stoul(place.substr(place.find(':') + 1));
    std::ifstream source(std::string(ZARN_SOURCE_DIR) + "/examples/mixed_timing.cpp");
    std::string source_line;
    for (unsigned long n = 0; n < line_number && std::getline(source, source_line); ++n) {
    }
    EXPECT_NE(source_line.find("point_to_point("), std::string::npos) << place;
    EXPECT_EQ(lines[2], "an error result was taken where a plan was required: Count(0)");
    EXPECT_TRUE(lines[3].starts_with("note: ")) << lines[3];
}

}  // namespace
}  // namespace zarn_exchange
