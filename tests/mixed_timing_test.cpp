/*
 * Runs the mixed_timing example as a separate process and checks its exit status, standard output
 * and standard error. The normal runs must print eight fixed lines whatever their arguments. The
 * failing runs, caused by an unwritable output or by a build that asks for a count of 0, must exit
 * with 101 and print a four-line diagnostic. check_diagnostic picks that text apart and looks up
 * the source line it names, so the tests compare code rather than line numbers that shift with
 * each edit.
 */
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

// Both paths are macros supplied from outside this code. The second program differs in that its
// plan is refused with Count(0).
constexpr const char* REPORT = MIXED_TIMING_PATH;
constexpr const char* REPORT_WITH_COUNT_0 = MIXED_TIMING_COUNT0_PATH;

// Eight transfers of 53 words around a ring, from logical tile 0 up to 7 and back to 0, with
// physical tiles in brackets. The second sender word is a delay that depends on the pair: 0x8b is
// 139 cycles, 0x8e is 142, and the closing step from 7 to 0 has 0x86, which is 134.
const std::string EXPECTED_OUTPUT =
    "0(0)->1(2) sender=[41800003, 40a0008b, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61980000, 64000640, 40a00038, 43a00000, 00000000, 00000000]\n"
    "1(2)->2(64) sender=[41800003, 40a0008e, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61a80000, 64000640, 40a00038, 43a00000, 00000000, 00000000]\n"
    "2(64)->3(66) sender=[41800003, 40a0008b, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61a80000, 64000640, 40a00038, 43a00000, 00000000, 00000000]\n"
    "3(66)->4(128) sender=[41800003, 40a0008e, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61b80000, 64000640, 40a00038, 43a00000, 00000000, 00000000]\n"
    "4(128)->5(130) sender=[41800003, 40a0008b, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61b80000, 64000640, 40a00038, 43a00000, 00000000, 00000000]\n"
    "5(130)->6(192) sender=[41800003, 40a0008e, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61c80000, 64000640, 40a00038, 43a00000, 00000000, 00000000]\n"
    "6(192)->7(194) sender=[41800003, 40a0008b, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61c80000, 64000640, 40a00038, 43a00000, 00000000, 00000000]\n"
    "7(194)->0(0) sender=[41800003, 40a00086, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61980000, 64000640, 40a00038, 43a00000, 00000000, 00000000]\n";

// Splits at newlines without adding an empty last line for a final newline: "\na\n" gives "" and
// "a", and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // With no newline left, end is npos and the oversized length is cut to the rest of the
        // text.
        lines.push_back(text.substr(start, end - start));
        // Without this break, npos + 1 would wrap to 0 and the loop would start over from the
        // beginning.
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// The arguments include an option and a count outside the planner's range, and they must change
// neither the output nor the exit status.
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

// Start-up reopens a closed descriptor 0 on /dev/null; the report still
// goes to its own standard output.
TEST(MixedTiming, StartedWithStdinClosedWritesTheEightLines) {
    const auto result = run_process(REPORT, {}, testing::ProcessOptions().with_stdin(""));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, EXPECTED_OUTPUT);
    EXPECT_EQ(result.err, "");
}

TEST(MixedTiming, StartedWithStdoutClosedWritesNothingAndSucceeds) {
    const auto result = run_process(REPORT, {}, Stdout::Closed);
    // A closed standard output counts as success, unlike the broken pipe and the full device
    // tested below, which end with status 101.
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// The message is the whole third line of the diagnostic.
struct WriteFailureCase {
    const char* name;
    Stdout stdout_mode;
    const char* message;
    friend std::ostream& operator<<(std::ostream& out, const WriteFailureCase& c) {
        return out << c.name;
    }
};

// Checks the four lines of a stopped run's diagnostic:
//
//   (empty)
//   thread 'main' (<tid>) stopped at examples/mixed_timing.cpp:<line>:<column>:
//   <message>
//   note: ...
//
// and returns the source line that the location names.
std::string check_diagnostic(const std::string& err, const std::string& message) {
    const auto lines = lines_of(err);
    EXPECT_EQ(lines.size(), 4U) << err;
    // An ASSERT cannot be used in a function that returns a value, so the early return protects
    // the indexing below. The empty string it gives also fails the caller's search.
    if (lines.size() != 4) {
        return {};
    }
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[2], message);
    EXPECT_TRUE(lines[3].starts_with("note: ")) << lines[3];

    const std::string thread_prefix = "thread 'main' (";
    const std::string location_prefix = ") stopped at examples/mixed_timing.cpp:";
    EXPECT_TRUE(lines[1].starts_with(thread_prefix)) << lines[1];
    const auto at = lines[1].find(location_prefix);
    EXPECT_NE(at, std::string::npos) << lines[1];
    if (!lines[1].starts_with(thread_prefix) || at == std::string::npos) {
        return {};
    }
    // The thread id is what lies between the two prefixes: in "thread 'main' (123) stopped at ..."
    // the first prefix is 15 characters long and the second starts at 18, which leaves "123".
    const std::string tid = lines[1].substr(thread_prefix.size(), at - thread_prefix.size());
    EXPECT_FALSE(tid.empty());
    EXPECT_EQ(tid.find_first_not_of("0123456789"), std::string::npos) << tid;

    // stoul stops at the colon after the line number, so the column is ignored.
    const auto line_number = std::stoul(lines[1].substr(at + location_prefix.size()));
    // Reads the example's source at run time, so the tree must still be at the configured path and
    // match the built program.
    std::ifstream source(std::string(ZARN_SOURCE_DIR) + "/examples/mixed_timing.cpp");
    std::string source_line;
    // Each pass overwrites source_line, so after line_number reads it holds the line named by the
    // location. The body is empty because the condition does the reading.
    for (unsigned long n = 0; n < line_number && std::getline(source, source_line); ++n) {
    }
    return source_line;
}

class MixedTimingWriteFailure : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(MixedTimingWriteFailure, StopsWithStatus101AndTheSystemsError) {
    const auto result = run_process(REPORT, {}, GetParam().stdout_mode);
    // A write to a pipe without a reader raises SIGPIPE, which by default kills the process. The
    // program has to receive the write error instead and exit by itself.
    EXPECT_EQ(result.signal, 0) << "must not be killed by a signal";
    EXPECT_EQ(result.exit_status, 101);
    // The location is the printing routine's.
    EXPECT_NE(check_diagnostic(result.err, GetParam().message).find("report_failure(message"),
              std::string::npos);
}

// The numbers 32 and 28 are the Linux values of EPIPE and ENOSPC, and the texts are the system's
// own wording, so these cases are tied to that platform.
INSTANTIATE_TEST_SUITE_P(
    Stdout, MixedTimingWriteFailure,
    ::testing::Values(WriteFailureCase{"reader_gone", Stdout::BrokenPipe,
                                       "failed printing to stdout: Broken pipe (os error 32)"},
                      WriteFailureCase{
                          "device_full", Stdout::DevFull,
                          "failed printing to stdout: No space left on device (os error 28)"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(MixedTiming, ARefusedPlanStopsWithItsErrorAndTheStepsLocation) {
    const auto result = run_process(REPORT_WITH_COUNT_0, {});
    EXPECT_EQ(result.exit_status, 101);
    // The refusal must come before a line is printed, so no partial report reaches standard
    // output.
    EXPECT_EQ(result.out, "");
    // The location is the step that asked for the plan.
    EXPECT_NE(check_diagnostic(result.err,
                               "an error result was taken where a plan was required: Count(0)")
                  .find("point_to_point("),
              std::string::npos);
}

}  // namespace
}  // namespace zarn_exchange
