// What zarn-exchange does with its standard input and output: answers that
// go out while the input is still open, and output that cannot be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tool.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange {
namespace {

using testing::lines_of;
using testing::ProcessOptions;
using testing::ScratchFile;
using testing::Stdout;
using testing::tool;

// ---- answers while the input is still open ----

// A program that drives the tool as a co-process writes a request, waits for
// its answer, and only then writes the next: each answer must come out as
// soon as its line is read, not when the input ends.
struct CoProcessCase {
    std::string name;
    std::vector<std::string> arguments;
    std::vector<std::string> lines;             // written one at a time
    std::vector<std::size_t> answers_per_line;  // lines of output each one gives
    int status;
    friend std::ostream& operator<<(std::ostream& out, const CoProcessCase& c) {
        return out << c.name;
    }
};

class ToolCoProcess : public ::testing::TestWithParam<CoProcessCase> {};

TEST_P(ToolCoProcess, AnswersEachLineBeforeTheNextIsWritten) {
    const CoProcessCase& run = GetParam();
    // The answers expected, in order: those of the whole input given at once.
    std::string whole_input;
    for (const std::string& line : run.lines) {
        whole_input += line;
    }
    const ScratchFile input(whole_input);
    const auto whole = tool(run.arguments, ProcessOptions().with_stdin(input.path()));
    const auto answers = lines_of(whole.out);
    std::size_t answered = 0;
    for (const std::size_t count : run.answers_per_line) {
        answered += count;
    }
    ASSERT_EQ(answers.size(), answered) << whole.out;

    // Far longer than an answer takes; the wait only ends a test that would
    // otherwise wait for ever.
    constexpr std::chrono::seconds ANSWER_WAIT{10};
    testing::CoProcess child(testing::TOOL, run.arguments);
    std::size_t next = 0;
    for (std::size_t i = 0; i < run.lines.size(); ++i) {
        child.send(run.lines[i]);
        for (std::size_t k = 0; k < run.answers_per_line[i]; ++k) {
            const auto answer = child.read_line(ANSWER_WAIT);
            ASSERT_TRUE(answer) << "no answer to line " << i + 1 << " while the input was open";
            EXPECT_EQ(*answer, answers[next++]);
        }
    }
    const auto end = child.finish();
    EXPECT_EQ(end.out, "");
    EXPECT_EQ(end.exit_status, run.status);
    EXPECT_EQ(end.err, whole.err);
}

INSTANTIATE_TEST_SUITE_P(
    OneLineAtATime, ToolCoProcess,
    ::testing::Values(
        CoProcessCase{
            "batch_text", {"batch"}, {"0 1 53\n", "9 9 53\n", "780 0 65\n"}, {1, 1, 1}, 1},
        CoProcessCase{
            "batch_json", {"batch", "--format", "json"}, {"0 1 53\n", "780 0 65\n"}, {1, 1}, 0},
        CoProcessCase{"decode_words",
                      {"decode"},
                      {"41800003\n", "40a0008b 7e800001\n", "43a00000\n"},
                      {1, 2, 1},
                      0},
        CoProcessCase{"decode_plan_line",
                      {"decode"},
                      {"0(0)->1(2) sender=[41800003, 40a0008b, 7e800001, 43a00000, 00000000, "
                       "00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, "
                       "641c0000, 61980000, 64000640, 40a00038, 43a00000, 00000000, 00000000]\n",
                       "41800003\n"},
                      {20, 1},
                      0},
        CoProcessCase{"encode", {"encode"}, {"delay cycles=189\n", "opening\n"}, {1, 1}, 0}),
    [](const auto& case_info) { return case_info.param.name; });

// ---- output that cannot be written ----

struct OutputCase {
    std::vector<std::string> arguments;
    std::string input = "0 1 53\n";  // standard input
    friend std::ostream& operator<<(std::ostream& out, const OutputCase& c) {
        for (const auto& argument : c.arguments) {
            out << argument << ' ';
        }
        return out;
    }
};

class ToolWriteFailure : public ::testing::TestWithParam<OutputCase> {
protected:
    static testing::ProcessResult run(Stdout mode) {
        const ScratchFile input(GetParam().input);
        return tool(GetParam().arguments,
                    ProcessOptions().with_stdout(mode).with_stdin(input.path()));
    }
};

// Also when the run would have ended with 1 or 2: the failed write is what
// the status reports.
TEST_P(ToolWriteFailure, AFullDeviceGivesStatus3AndTheSystemsText) {
    const auto result = run(Stdout::DevFull);
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.err, "zarn-exchange: cannot write output: No space left on device\n");
}

TEST_P(ToolWriteFailure, AReaderThatWentAwayEndsItQuietlyWithStatus141) {
    const auto result = run(Stdout::BrokenPipe);
    EXPECT_EQ(result.exit_status, 141);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.err, "");
}

// Standard output open at start, but not for writing: each write fails with
// EBADF, which is a failed write like any other, not a closed output.
TEST_P(ToolWriteFailure, AnOutputOpenForReadingOnlyGivesStatus3AndTheSystemsText) {
    const auto result = run(Stdout::ReadOnly);
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.err, "zarn-exchange: cannot write output: Bad file descriptor\n");
}

// Output with nowhere to go is a failure to say, not a success: descriptor 1
// is held (so that no file opened later becomes standard output), but every
// write to it fails.
TEST_P(ToolWriteFailure, StartedWithStdoutClosedGivesStatus3AndSaysSo) {
    const auto read = run(Stdout::Captured);
    ASSERT_FALSE(read.out.empty());
    const auto closed = run(Stdout::Closed);
    EXPECT_EQ(closed.exit_status, 3);
    EXPECT_EQ(closed.err, "zarn-exchange: cannot write output: standard output is closed\n");
}

INSTANTIATE_TEST_SUITE_P(
    EveryCommand, ToolWriteFailure,
    ::testing::Values(OutputCase{{"plan", "0", "1", "53"}},
                      OutputCase{{"plan", "5", "5", "53", "--format", "json"}},
                      OutputCase{{"batch"}}, OutputCase{{"decode", "41800003"}},
                      OutputCase{{"decode"}}, OutputCase{{"map", "--from", "0"}},
                      OutputCase{{"map", "--from", "0", "--format", "svg"}}, OutputCase{{"--help"}},
                      OutputCase{{"plan", "90", "136", "1", "--explain"}},
                      OutputCase{{"plan", "0", "1", "53", "--format", "json"}},
                      OutputCase{{"plan", "0", "1", "53", "--format", "json", "--explain"}},
                      OutputCase{{"batch", "--format", "json"}},
                      OutputCase{{"batch"}, "0 1 53\n5 5 53\n"},  // status 1 if written
                      OutputCase{{"batch", "--format", "json"}, "5 5 53\n"},  // status 1 if written
                      OutputCase{{"batch"}, "0 1 53\n0 1 x\n"},  // status 2 if written
                      OutputCase{{"decode"}, "41800003 zz\n"},  // status 2 if written
                      OutputCase{{"map", "--metric", "logical"}}, OutputCase{{"--version"}},
                      OutputCase{{"batch", "--help"}}, OutputCase{{"encode", "delay cycles=189"}},
                      OutputCase{{"where", "0", "1"}},
                      OutputCase{{"where"}, "0x584 2000\n"},  // status 1 if written
                      OutputCase{{"map", "--from", "0", "--format", "json"}},
                      OutputCase{{"help", "map"}}),
    [](const auto& case_info) { return "case_" + std::to_string(case_info.index); });

// ---- standard input on a terminal ----

// A terminal for the tool's standard input, on which the test types Ctrl-D
// before the tool starts: the tool, reading it, finds the input's end at once.
class TerminalWithEndTyped {
public:
    TerminalWithEndTyped() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
        if (master_ < 0) {
            fail("posix_openpt");
            return;
        }
        if (::grantpt(master_) != 0) {
            fail("grantpt");
            return;
        }
        if (::unlockpt(master_) != 0) {
            fail("unlockpt");
            return;
        }
        const char* const name = ::ptsname(master_);
        if (name == nullptr) {
            fail("ptsname");
            return;
        }
        // Held open here, so that what is typed waits for the tool.
        slave_ = ::open(name, O_RDWR | O_NOCTTY);
        if (slave_ < 0) {
            fail("open " + std::string(name));
            return;
        }
        path_ = name;
    }
    TerminalWithEndTyped(const TerminalWithEndTyped&) = delete;
    TerminalWithEndTyped& operator=(const TerminalWithEndTyped&) = delete;
    ~TerminalWithEndTyped() {
        for (const int fd : {slave_, master_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    // Empty when no terminal could be made (a chroot without devpts), and
    // problem() says which call failed and why.
    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] const std::string& problem() const { return problem_; }
    // Types Ctrl-D; false, with errno set, when it cannot.
    [[nodiscard]] bool type_end() const {
        const char end = '\x04';
        return ::write(master_, &end, 1) == 1;
    }

private:
    void fail(const std::string& call) { problem_ = call + ": " + std::strerror(errno); }

    int master_;
    int slave_ = -1;
    std::string path_;
    std::string problem_;
};

struct TerminalCase {
    std::vector<std::string> arguments;
    std::string hint;  // the line on standard error, without "zarn-exchange: "
    friend std::ostream& operator<<(std::ostream& out, const TerminalCase& c) {
        return out << ::testing::PrintToString(c.arguments);
    }
};

class ToolReadingATerminal : public ::testing::TestWithParam<TerminalCase> {};

// Someone at a terminal who runs a command that reads standard input is told
// what it waits for and how to end it, before anything else.
TEST_P(ToolReadingATerminal, SaysWhatItWaitsForInOneLine) {
    const TerminalWithEndTyped terminal;
    if (terminal.path().empty()) {
        GTEST_SKIP() << "no pseudo-terminal: " << terminal.problem();
    }
    // Typing on a terminal that was made is no longer the machine's doing.
    ASSERT_TRUE(terminal.type_end()) << "typing Ctrl-D: " << std::strerror(errno);
    const auto result = tool(GetParam().arguments, ProcessOptions().with_stdin(terminal.path()));
    const std::string line =
        "zarn-exchange: " + GetParam().hint + " (end with Ctrl-D; --help for more)\n";
    EXPECT_TRUE(result.err.starts_with(line)) << result.err;
}

const std::string TOPOLOGY_HINT =
    ": reading the topology 'PHYSICAL...' (of logical tile 0, 1, ...) "
    "from the terminal";

INSTANTIATE_TEST_SUITE_P(
    EveryInput, ToolReadingATerminal,
    ::testing::Values(
        TerminalCase{{"batch"},
                     "batch: reading requests 'SENDER RECEIVER COUNT' from the terminal"},
        TerminalCase{{"decode"}, "decode: reading words in hexadecimal from the terminal"},
        TerminalCase{{"encode"},
                     "encode: reading 'MNEMONIC FIELD=VALUE...' lines from the terminal"},
        TerminalCase{{"plan", "0", "1", "53", "--topology", "-"}, "plan" + TOPOLOGY_HINT},
        TerminalCase{{"where", "0", "--topology", "-"}, "where" + TOPOLOGY_HINT},
        TerminalCase{{"map", "--from", "0", "--topology", "-"}, "map" + TOPOLOGY_HINT},
        TerminalCase{{"batch", "/dev/null", "--topology", "-"}, "batch" + TOPOLOGY_HINT}),
    [](const auto& case_info) { return "case_" + std::to_string(case_info.index); });

}  // namespace
}  // namespace zarn_exchange
