// The bash completion of zarn-exchange, driven through bash as readline
// drives it (COMP_WORDS, COMP_CWORD), among files whose names have spaces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tool.hpp"

namespace zarn_exchange {
namespace {

using testing::lines_of;
using testing::run_process;

struct CompletionCase {
    std::vector<std::string> words;  // COMP_WORDS; the last is the word completed
    std::vector<std::string> offers;  // COMPREPLY, sorted
    friend std::ostream& operator<<(std::ostream& out, const CompletionCase& c) {
        return out << ::testing::PrintToString(c.words);
    }
};

// A folder with a file and a folder whose names have spaces, and one of each
// without; it is also the home folder, for names under ~.
class Completion : public ::testing::TestWithParam<CompletionCase> {
protected:
    static const std::string& folder() {
        static const std::string path =
            ::testing::TempDir() + "zarn_completion_" + std::to_string(::getpid());
        return path;
    }
    static void SetUpTestSuite() {
        std::filesystem::create_directories(folder() + "/sub dir");
        std::filesystem::create_directories(folder() + "/solo");
        std::ofstream(folder() + "/two words.txt") << "0 1 53\n";
        std::ofstream(folder() + "/plain.txt") << "0 1 53\n";
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder()); }

    // Each offer on a line of its own, so that a name with a space shows
    // whole or split.
    static std::vector<std::string> offers(const std::vector<std::string>& words) {
        const std::string script =
            "cd \"$1\" && HOME=\"$1\" && source \"$2\" && shift 2 && COMP_WORDS=(\"$@\") && "
            "COMP_CWORD=$(($# - 1)) && _zarn_exchange && "
            "for offer in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$offer\"; done";
        std::vector<std::string> arguments{"-c", script, "bash", folder(),
                                           ZARN_EXCHANGE_COMPLETION_PATH};
        arguments.insert(arguments.end(), words.begin(), words.end());
        const auto result = run_process("/bin/bash", arguments);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        std::vector<std::string> lines = lines_of(result.out);
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

TEST_P(Completion, OffersWhatTheWordCanBe) {
    EXPECT_EQ(offers(GetParam().words), GetParam().offers);
}

const std::vector<std::string> COMMANDS{"batch", "check", "decode", "encode",
                                        "help",  "map",   "plan",   "where"};

INSTANTIATE_TEST_SUITE_P(
    Words, Completion,
    ::testing::Values(
        CompletionCase{{"zarn-exchange", "p"}, {"plan"}},
        CompletionCase{{"zarn-exchange", ""}, COMMANDS},
        CompletionCase{{"zarn-exchange", "plan", "0", "1", "53", "--f"}, {"--format"}},
        CompletionCase{{"zarn-exchange", "--log", "debug", "plan", "0", "1", "53", "--e"},
                       {"--explain"}},
        CompletionCase{{"zarn-exchange", "map", "--format", ""}, {"csv", "json", "svg", "text"}},
        CompletionCase{{"zarn-exchange", "plan", "0", "1", "53", "--format", ""}, {"json", "text"}},
        // bash splits --format=j at the '='.
        CompletionCase{{"zarn-exchange", "plan", "0", "1", "53", "--format", "=", "j"}, {"json"}},
        CompletionCase{{"zarn-exchange", "plan", "0", "1", "53", "--format", "="},
                       {"json", "text"}},
        CompletionCase{{"zarn-exchange", "--log", "d"}, {"debug"}},
        CompletionCase{{"zarn-exchange", "help", "ma"}, {"map"}},
        CompletionCase{{"zarn-exchange", "help", ""}, COMMANDS},
        // help takes one command: nothing after it.
        CompletionCase{{"zarn-exchange", "help", "plan", ""}, {}},
        CompletionCase{{"zarn-exchange", "help", "--log", "info", "plan", "m"}, {}},
        // A file name with a space is one offer; a folder's ends in '/'.
        CompletionCase{{"zarn-exchange", "batch", "two"}, {"two words.txt"}},
        CompletionCase{{"zarn-exchange", "batch", "sub"}, {"sub dir/"}},
        CompletionCase{{"zarn-exchange", "batch", "s"}, {"solo/", "sub dir/"}},
        CompletionCase{{"zarn-exchange", "batch", "two words.txt", "pl"}, {"plain.txt"}},
        // Under ~, as typed: a folder still ends in '/', so that no space follows.
        CompletionCase{{"zarn-exchange", "batch", "~/so"}, {"~/solo/"}},
        CompletionCase{{"zarn-exchange", "batch", "~/s"}, {"~/solo/", "~/sub dir/"}},
        CompletionCase{{"zarn-exchange", "map", "--topology", "~/pl"}, {"~/plain.txt"}},
        CompletionCase{{"zarn-exchange", "plan", "0", "1", "53", "--topology", "so"}, {"solo/"}},
        CompletionCase{{"zarn-exchange", "where", "--topology", "two words.txt", "--t"},
                       {"--topology"}},
        CompletionCase{{"zarn-exchange", "decode", "t"}, {}},
        // Arguments that are numbers have nothing to offer.
        CompletionCase{{"zarn-exchange", "plan", ""}, {}}),
    [](const auto& case_info) { return "case_" + std::to_string(case_info.index); });

}  // namespace
}  // namespace zarn_exchange
