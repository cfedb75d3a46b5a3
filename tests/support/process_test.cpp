// The helper that runs the programs under test: a program it cannot start
// must leave no descriptor open, or a suite that runs thousands of them
// fails later, far from the cause, when it runs out of descriptors.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>

#include "process.hpp"

namespace zarn_exchange::testing {
namespace {

std::ptrdiff_t open_descriptors() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
}

struct StartCase {
    const char* name;
    std::function<void()> start;
    friend std::ostream& operator<<(std::ostream& out, const StartCase& c) { return out << c.name; }
};

class ProgramThatCannotStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(ProgramThatCannotStart, ThrowsAndLeavesNoDescriptorOpen) {
    if (!std::filesystem::exists("/proc/self/fd")) {
        GTEST_SKIP() << "no /proc/self/fd to count open descriptors in";
    }
    const std::ptrdiff_t before = open_descriptors();
    EXPECT_THROW(GetParam().start(), std::runtime_error);
    EXPECT_EQ(open_descriptors(), before);
}

const std::string MISSING = "/nonexistent/zarn-exchange";

INSTANTIATE_TEST_SUITE_P(
    Starts, ProgramThatCannotStart,
    ::testing::Values(StartCase{"captured", [] { static_cast<void>(run_process(MISSING, {})); }},
                      StartCase{
                          "broken_pipe",
                          [] { static_cast<void>(run_process(MISSING, {}, Stdout::BrokenPipe)); }},
                      StartCase{"co_process", [] { const CoProcess process(MISSING, {}); }}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace zarn_exchange::testing
