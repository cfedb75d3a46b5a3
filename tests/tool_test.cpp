// The zarn-exchange command-line tool, run as a process: what each command
// prints, and its exit status and message on every kind of failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <pugixml.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tool_process.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange {
namespace {

using testing::line_of;
using testing::lines_of;
using testing::ProcessOptions;
using testing::ScratchFile;
using testing::Stdout;
using testing::tool;
using Json = nlohmann::json;

// The plan line as the report prints it, written out independently of the
// library's formatter: rows given as their words before the zero fill.
std::string plan_line(int sender, int sender_physical, int receiver, int receiver_physical,
                      std::vector<std::uint32_t> sender_row, std::vector<std::uint32_t> receiver_row) {
    const auto row = [](std::vector<std::uint32_t> words) {
        words.resize(9, 0);
        std::string text = "[";
        for (std::size_t i = 0; i < words.size(); ++i) {
            char word[16];
            std::snprintf(word, sizeof word, "%s%08x", i == 0 ? "" : ", ", words[i]);
            text += word;
        }
        return text + "]";
    };
    return std::to_string(sender) + "(" + std::to_string(sender_physical) + ")->" +
           std::to_string(receiver) + "(" + std::to_string(receiver_physical) + ") sender=" +
           row(std::move(sender_row)) + " receiver=" + row(std::move(receiver_row));
}

const std::vector<std::uint32_t> RECEIVER_53 = {0x00000001, 0x41800003, 0x641C0000, 0x61980000,
                                                0x64000640, 0x40A00038, 0x43A00000};

struct PlanCase {
    std::vector<std::string> arguments;
    std::string line;
    friend std::ostream& operator<<(std::ostream& out, const PlanCase& c) {
        return out << c.arguments[1] << "->" << c.arguments[2] << ", " << c.arguments[3];
    }
};

class PlanText : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanText, PrintsThePlanLine) {
    const auto result = tool(GetParam().arguments);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, GetParam().line + "\n");
    EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    KnownPlans, PlanText,
    ::testing::Values(
        PlanCase{{"plan", "0", "1", "53"},
                 plan_line(0, 0, 1, 2, {0x41800003, 0x40A0008B, 0x7E800001, 0x43A00000}, RECEIVER_53)},
        PlanCase{{"plan", "780", "0", "53"},
                 plan_line(780, 1440, 0, 0, {0x41800003, 0x7E800002, 0x43A00000}, RECEIVER_53)},
        PlanCase{{"plan", "780", "1", "1"},
                 plan_line(780, 1440, 1, 2, {0x41800003, 0x40A00000, 0x78000002, 0x40A00003, 0x43A00000},
                           {0x00000001, 0x41800003, 0x641C0000, 0x64000640, 0x61900000, 0x40A00005,
                            0x43A00000})},
        PlanCase{{"plan", "0", "1", "4148"},
                 plan_line(0, 0, 1, 2, {0x41800003, 0x40A0008B, 0x7FE00001, 0x766FC001, 0x43A00000},
                           {0x00000001, 0x41800003, 0x641C0000, 0x61980000, 0x67FFC640, 0x40A00038,
                            0x43A00000})},
        PlanCase{{"plan", "90", "136", "52"},
                 plan_line(90, 1, 136, 1412, {0x41800003, 0x40A000BD, 0x7E600001, 0x43A00000},
                           {0x00000001, 0x41800003, 0x641C0000, 0x62F00000, 0x64000640, 0x40A00038,
                            0x43A00000})},
        PlanCase{{"plan", "0", "1471", "53", "--format", "text"},
                 plan_line(0, 0, 1471, 63, {0x41800003, 0x40A0008B, 0x7E800001, 0x43A00000}, RECEIVER_53)},
        PlanCase{{"plan", "00", "01", "053"},
                 plan_line(0, 0, 1, 2, {0x41800003, 0x40A0008B, 0x7E800001, 0x43A00000}, RECEIVER_53)}),
    [](const auto& case_info) { return "case_" + std::to_string(case_info.index); });

TEST(PlanJson, HoldsTheRequestTilesTimingAndBothRows) {
    const auto result = tool({"plan", "780", "0", "65", "--format", "json"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    ASSERT_EQ(lines_of(result.out).size(), 1U);
    const Json plan = Json::parse(result.out);
    EXPECT_EQ(plan, Json::parse(R"({"sender_logical":780,"receiver_logical":0,"count":65,
        "sender_physical":1440,"receiver_physical":0,"direction":2,"mux_time":112,
        "sender_delay":-1,"receiver_phase":0,
        "sender":["41800003","7fe00002","70000002","43a00000","00000000","00000000","00000000","00000000","00000000"],
        "receiver":["00000001","41800003","641c0000","61980000","64030640","40a00038","43a00000","00000000","00000000"]})"));
    // The field order is the documented one.
    EXPECT_TRUE(result.out.starts_with(R"({"sender_logical":780,"receiver_logical":0,"count":65,"sender_physical":1440,)"));
}

TEST(PlanJson, ExplainAddsPositionsDisplacementAndDecodedRows) {
    const auto result = tool({"plan", "90", "136", "1", "--format", "json", "--explain"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const Json plan = Json::parse(result.out);
    EXPECT_EQ(plan["sender_row"], 0);
    EXPECT_EQ(plan["sender_position"], 1);
    EXPECT_EQ(plan["receiver_row"], 22);
    EXPECT_EQ(plan["receiver_position"], 4);
    EXPECT_EQ(plan["sender_delay"], 189);
    EXPECT_EQ(plan["receiver_phase"], 44);
    EXPECT_EQ(plan["displacement"], route_displacement(1, 1412));
    EXPECT_EQ(plan["sender_decoded"][1], "delay cycles=189");
    EXPECT_EQ(plan["sender_decoded"][2], "send words=1 direction=1 base_word=0");
    EXPECT_EQ(plan["receiver_decoded"][4], "delay_pic a=94 b=0 c=0");
    EXPECT_EQ(plan["receiver_decoded"][8], "data");
}

TEST(PlanExplain, GivesTilesTimingAndBothRowsDecodedAfterTheLine) {
    const auto result = tool({"plan", "780", "0", "53", "--explain"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto lines = lines_of(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], plan_line(780, 1440, 0, 0, {0x41800003, 0x7E800002, 0x43A00000}, RECEIVER_53));
    const std::vector<std::string> expected_lines = {
        "  sender          logical 780, physical 1440: row 22, position 32",
        "  receiver        logical 0, physical 0: row 0, position 0",
        "  direction       2 (negative displacement)",
        "  mux time        112",
        "  sender delay    -1 = 111 - mux time: no start delay word",
        "  receiver phase  0 = 2 x receiver row 0",
        "    0  41800003  opening",
        "    1  7e800002  send words=53 direction=2 base_word=0",
        "    2  43a00000  closing",
        "       words 3 to 8 are 0",
        "    3  61980000  delay_pic a=51 b=0 c=0",
        "       words 7 and 8 are 0",
    };
    for (const std::string& expected : expected_lines) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    }
}

struct RefusalCase {
    std::vector<std::string> arguments;
    std::string rendering;
    std::string message;
    friend std::ostream& operator<<(std::ostream& out, const RefusalCase& c) { return out << c.rendering; }
};

class PlanRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PlanRefused, SaysWhyOnStderrWithStatus1) {
    const auto result = tool(GetParam().arguments);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "zarn-exchange: " + GetParam().message + "\n");
}

TEST_P(PlanRefused, GivesTheErrorObjectInJson) {
    auto arguments = GetParam().arguments;
    arguments.insert(arguments.end(), {"--format", "json"});
    const auto result = tool(arguments);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "");
    const Json refusal = Json::parse(result.out);
    EXPECT_EQ(refusal["sender_logical"], std::stoul(arguments[1]));
    EXPECT_EQ(refusal["receiver_logical"], std::stoul(arguments[2]));
    EXPECT_EQ(refusal["count"], std::stoul(arguments[3]));
    EXPECT_EQ(refusal["error"], GetParam().rendering);
    EXPECT_EQ(refusal.size(), 4U);
}

INSTANTIATE_TEST_SUITE_P(
    PlannerErrors, PlanRefused,
    ::testing::Values(
        RefusalCase{{"plan", "0", "0", "53"}, "DuplicateTile", "cannot plan 0->0 (53 words): DuplicateTile"},
        RefusalCase{{"plan", "3", "3", "0"}, "Count(0)", "cannot plan 3->3 (0 words): Count(0)"},
        RefusalCase{{"plan", "0", "1", "4294967295"}, "Count(4294967295)",
                    "cannot plan 0->1 (4294967295 words): Count(4294967295)"},
        RefusalCase{{"plan", "1473", "1472", "1"}, "Tile(1473)", "cannot plan 1473->1472 (1 word): Tile(1473)"},
        RefusalCase{{"plan", "0", "65535", "53"}, "Tile(65535)", "cannot plan 0->65535 (53 words): Tile(65535)"}),
    [](const auto& case_info) { return "case_" + std::to_string(case_info.index); });

TEST(PlanTopology, UsesTheTableOfTheFileAndEscapesTheQuotedErrorInJson) {
    const ScratchFile shared("# two logical tiles on one physical tile\n1440 1440\n");
    const auto planned = tool({"plan", "0", "1", "53", "--topology", shared.path()});
    EXPECT_EQ(planned.exit_status, 0) << planned.err;
    EXPECT_EQ(planned.out,
              plan_line(0, 1440, 1, 1440, {0x41800003, 0x40A0008C, 0x7E800002, 0x43A00000},
                        {0x00000001, 0x41800003, 0x641C0000, 0x62F80000, 0x64000640, 0x40A00038,
                         0x43A00000}) + "\n");

    const ScratchFile beyond("1504 0");
    const auto refused = tool({"plan", "0", "1", "53", "--format", "json", "--topology", beyond.path()});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(Json::parse(refused.out)["error"], "Schedule(\"sender delay\")");
}

struct BadArguments {
    std::vector<std::string> arguments;
    std::string message;  // a part of what stderr must say
    friend std::ostream& operator<<(std::ostream& out, const BadArguments& c) { return out << c.message; }
};

class ToolBadArguments : public ::testing::TestWithParam<BadArguments> {};

TEST_P(ToolBadArguments, NameTheArgumentWithStatus2AndPrintNothing) {
    const auto result = tool(GetParam().arguments);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("zarn-exchange: ")) << result.err;
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Refused, ToolBadArguments,
    ::testing::Values(
        BadArguments{{"plan", "x", "1", "53"}, "plan: SENDER \"x\" is not a decimal number from 0 to 65535"},
        BadArguments{{"plan", "0", "-1", "53"}, "plan: RECEIVER \"-1\" is not a decimal number from 0 to 65535"},
        BadArguments{{"plan", "65536", "1", "53"}, "plan: SENDER \"65536\" is above 65535"},
        BadArguments{{"plan", "0", "1", "4294967296"}, "plan: COUNT \"4294967296\" is above 4294967295"},
        BadArguments{{"plan", "0", "1", "5.0"}, "plan: COUNT \"5.0\" is not a decimal number"},
        BadArguments{{"plan", "0", "1", " 53"}, "plan: COUNT \" 53\" is not a decimal number from 0 to 4294967295"},
        BadArguments{{"plan", "0", "1", "53 "}, "plan: COUNT \"53 \" is not a decimal number from 0 to 4294967295"},
        BadArguments{{"plan", "+0", "1", "53"}, "plan: SENDER \"+0\" is not a decimal number from 0 to 65535"},
        BadArguments{{"plan", "0", "1", ""}, "plan: COUNT \"\" is not a decimal number from 0 to 4294967295"},
        BadArguments{{"plan", "0", "1", std::string(41, '9')},
                     "plan: COUNT \"" + std::string(41, '9') + "\" is above 4294967295"},
        BadArguments{{"plan", "0", "1\t", "53"}, "plan: RECEIVER \"1\\t\" is not a decimal number from 0 to 65535"},
        BadArguments{{"map", "--from", "0", "--count", "-0"}, "map: --count \"-0\" is not a decimal number"},
        BadArguments{{"plan", "0", "1"}, "COUNT is required"},
        BadArguments{{"plan", "0", "1", "53", "--bogus"}, "--bogus"},
        BadArguments{{"plan", "0", "1", "53", "--format", "xml"}, "--format: xml not in {json,text}"},
        BadArguments{{"plan", "0", "1", "53", "--topology", "/nonexistent/machine"},
                     "plan: topology: cannot open /nonexistent/machine: No such file or directory"},
        BadArguments{{}, "A subcommand is required"},
        BadArguments{{"route", "0", "1"}, "\"route\" is not a command"},
        BadArguments{{"--log", "loud", "plan", "0", "1", "53"},
                     "--log: \"loud\" is not a level (off, error, warn, info, debug, trace)"},
        BadArguments{{"map"}, "map: give exactly one of --from LOGICAL and --to LOGICAL"},
        BadArguments{{"map", "--from", "1", "--to", "2"}, "--from excludes --to"},
        BadArguments{{"map", "--from", "1", "--metric", "speed"}, "--metric: speed not in"},
        BadArguments{{"map", "--to", "1", "--count", "-3"}, "map: --count \"-3\" is not a decimal number"},
        BadArguments{{"decode", "41800003", "0xg"},
                     "decode: argument 2: \"0xg\" is not a hexadecimal word (1 to 8 hex digits, 0x optional)"},
        // Line feeds inside an argument (as "$(cat file)" gives) do not move the count on.
        BadArguments{{"decode", "41800003\nzz", "5"}, "decode: argument 1: \"zz\""},
        BadArguments{{"decode", "1\n2\n", "3", "zz"}, "decode: argument 3: \"zz\""},
        // The parser's own end-of-command mark dropped the arguments after it.
        BadArguments{{"plan", "++", "0", "1", "53"}, "\"++\" is not an argument"},
        BadArguments{{"plan", "0", "1", "53", "++"}, "\"++\" is not an argument"}),
    [](const auto& case_info) { return "case_" + std::to_string(case_info.index); });

TEST(ToolTopologyFile, AMalformedFileIsNamedWithItsLine) {
    const ScratchFile file("0 2\n64 x66\n");
    const auto result = tool({"map", "--from", "0", "--topology", file.path()});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "zarn-exchange: map: topology: " + file.path() +
                              ":2:4: \"x66\" is not a decimal number from 0 to 65535\n");
}

TEST(ToolHelp, EveryCommandHasHelpAndTheStatusesAreDocumented) {
    const auto main_help = tool({"--help"});
    EXPECT_EQ(main_help.exit_status, 0);
    for (const char* expected : {"plan", "batch", "decode", "map", "Exit status:", "141", "ZARN_LOG"}) {
        EXPECT_NE(main_help.out.find(expected), std::string::npos) << expected;
    }
    for (const char* command : {"plan", "batch", "decode", "map"}) {
        const auto help = tool({command, "--help"});
        EXPECT_EQ(help.exit_status, 0) << command;
        EXPECT_NE(help.out.find("Usage: zarn-exchange " + std::string(command)), std::string::npos);
        EXPECT_NE(help.out.find("Exit status: 0 done, 1 refused"), std::string::npos) << command;
    }
    const auto version = tool({"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out, "zarn-exchange 0.2.0\n");
}

TEST(ToolLog, DebugEventsGoToStderrFromTheOptionOrTheEnvironment) {
    const std::string event =
        "DEBUG zarn_exchange: assembled point-to-point exchange sender_logical=0 "
        "receiver_logical=1 count=53\n";
    const auto from_option = tool({"--log", "debug", "plan", "0", "1", "53"});
    EXPECT_EQ(from_option.exit_status, 0);
    EXPECT_EQ(from_option.err, event);
    const auto option_after_command = tool({"plan", "0", "1", "53", "--log", "DEBUG"});
    EXPECT_EQ(option_after_command.err, event);
    const auto from_environment =
        tool({"plan", "0", "1", "53"}, ProcessOptions().with_environment("ZARN_LOG=debug"));
    EXPECT_EQ(from_environment.err, event);
    const auto option_wins =
        tool({"--log", "info", "plan", "0", "1", "53"}, ProcessOptions().with_environment("ZARN_LOG=debug"));
    EXPECT_EQ(option_wins.err, "");
    const auto bad_environment =
        tool({"plan", "0", "1", "53"}, ProcessOptions().with_environment("ZARN_LOG=verbose"));
    EXPECT_EQ(bad_environment.exit_status, 2);
    EXPECT_EQ(bad_environment.err,
              "zarn-exchange: ZARN_LOG: \"verbose\" is not a level (off, error, warn, info, debug, trace)\n");
    // A refused plan offers no event.
    const auto refused = tool({"--log", "trace", "plan", "0", "0", "53"});
    EXPECT_EQ(refused.err, "zarn-exchange: cannot plan 0->0 (53 words): DuplicateTile\n");
}

// ---- batch ----

TEST(Batch, AnswersEveryRequestInOrderAndGoesOnAfterARefusal) {
    const Topology k410 = Topology::k410();
    const ScratchFile requests("# mixed\n0 1 53\n\n5 5 53\r\n 780\t0   1\n0 1472 53\n7 0 53");
    const auto result = tool({"batch", requests.path()});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(lines_of(result.out),
              (std::vector<std::string>{line_of(k410, 0, 1, 53), "5->5 error=DuplicateTile",
                                        line_of(k410, 780, 0, 1), "0->1472 error=Tile(1472)",
                                        line_of(k410, 7, 0, 53)}));
}

TEST(Batch, ReadsStandardInputAndSucceedsWhenEveryRequestIsPlanned) {
    const ScratchFile requests("0 1 53\n1 2 53\n");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"batch"}, std::vector<std::string>{"batch", "-"}}) {
        const auto result = tool(arguments, ProcessOptions().with_stdin(requests.path()));
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(lines_of(result.out).size(), 2U);
    }
    const auto closed_stdin = tool({"batch"}, ProcessOptions().with_stdin(""));
    EXPECT_EQ(closed_stdin.exit_status, 0) << closed_stdin.err;
    EXPECT_EQ(closed_stdin.out, "");
}

TEST(Batch, JsonGivesOneParsableObjectPerRequest) {
    const ScratchFile requests("0 1 53\n5 5 53\n90 136 1\n");
    const auto result = tool({"batch", requests.path(), "--format", "json"});
    EXPECT_EQ(result.exit_status, 1);
    const auto lines = lines_of(result.out);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(Json::parse(lines[0])["sender"][1], "40a0008b");
    EXPECT_EQ(Json::parse(lines[1]), Json::parse(R"({"sender_logical":5,"receiver_logical":5,"count":53,"error":"DuplicateTile"})"));
    EXPECT_EQ(Json::parse(lines[2])["sender_delay"], 189);
}

TEST(Batch, AMalformedLineStopsItAfterWritingEveryLineBefore) {
    const Topology k410 = Topology::k410();
    const ScratchFile requests("0 1 53\n1 2 53\n2 3 x53\n3 4 53\n");
    const auto result = tool({"batch", requests.path()});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(lines_of(result.out),
              (std::vector<std::string>{line_of(k410, 0, 1, 53), line_of(k410, 1, 2, 53)}));
    EXPECT_TRUE(result.out.ends_with("\n"));
    EXPECT_EQ(result.err, "zarn-exchange: batch: " + requests.path() +
                              ":3:5: COUNT \"x53\" is not a decimal number from 0 to 4294967295\n"
                              "  line 3: 2 3 x53\n");
}

TEST(Batch, InputThatCannotBeReadIsNamed) {
    const auto missing = tool({"batch", "/nonexistent/requests"});
    EXPECT_EQ(missing.exit_status, 2);
    EXPECT_EQ(missing.err, "zarn-exchange: batch: cannot open /nonexistent/requests: No such file or directory\n");
    const auto directory = tool({"batch", "/"});
    EXPECT_EQ(directory.exit_status, 2);
    EXPECT_EQ(directory.err, "zarn-exchange: batch: cannot read /: Is a directory\n");
}

TEST(Batch, AGeneratedInputOfManyRequestsGivesTheLibrarysAnswerForEach) {
    const Topology k410 = Topology::k410();
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> tile(0, 1500);  // some beyond the layout
    std::uniform_int_distribution<std::uint32_t> count(0, 4200);
    constexpr int REQUESTS = 200000;
    std::string input;
    std::vector<std::string> expected;
    expected.reserve(REQUESTS);
    for (int i = 0; i < REQUESTS; ++i) {
        const auto sender = static_cast<std::uint16_t>(tile(random));
        const auto receiver = static_cast<std::uint16_t>(i % 50 == 0 ? sender : tile(random));
        const std::uint32_t words = count(random);
        input += std::to_string(sender) + ' ' + std::to_string(receiver) + ' ' + std::to_string(words) + '\n';
        expected.push_back(line_of(k410, sender, receiver, words));
    }
    const ScratchFile requests(input);
    const auto result = tool({"batch", requests.path()});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "");
    const auto lines = lines_of(result.out);
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i], expected[i]) << "request " << i + 1;
    }
}

// ---- decode ----

TEST(Decode, WordsFromArgumentsAndFromStandardInput) {
    const std::string expected =
        "41800003  opening\n"
        "40a0008b  delay cycles=139\n"
        "7e800001  send words=53 direction=1 base_word=0\n"
        "43a00000  closing\n";
    const auto from_arguments = tool({"decode", "41800003", "0x40A0008B", "7e800001,", "0X43a00000"});
    EXPECT_EQ(from_arguments.exit_status, 0) << from_arguments.err;
    EXPECT_EQ(from_arguments.out, expected);

    // A row copied from a plan line, as it stands.
    const ScratchFile row("[41800003, 40a0008b, 7e800001, 43a00000]\n# the rest is zero\n");
    const auto from_stdin = tool({"decode"}, ProcessOptions().with_stdin(row.path()));
    EXPECT_EQ(from_stdin.exit_status, 0) << from_stdin.err;
    EXPECT_EQ(from_stdin.out, expected);
}

TEST(Decode, ABadWordOnStandardInputStopsAfterTheWordsBeforeIt) {
    const ScratchFile words("41800003\n43a00000 zz 1\n");
    const auto result = tool({"decode"}, ProcessOptions().with_stdin(words.path()));
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "41800003  opening\n43a00000  closing\n");
    EXPECT_EQ(result.err,
              "zarn-exchange: decode: <stdin>:2:10: \"zz\" is not a hexadecimal word (1 to 8 hex "
              "digits, 0x optional)\n");
}

// ---- map ----

// The cells of a text map: cells[row][position].
std::vector<std::vector<std::string>> grid_of(const std::string& text) {
    std::vector<std::vector<std::string>> grid;
    bool in_grid = false;
    for (const std::string& line : lines_of(text)) {
        std::istringstream fields(line);
        std::string heading;
        fields >> heading;
        if (heading == "row/pos") {
            in_grid = true;
            continue;
        }
        if (!in_grid) {
            continue;
        }
        EXPECT_EQ(heading, std::to_string(grid.size()));
        grid.emplace_back();
        for (std::string cell; fields >> cell;) {
            grid.back().push_back(cell);
        }
    }
    return grid;
}

TEST(MapText, DrawsTheMetricOnTheLayoutAndMarksTheTileItself) {
    const auto result = tool({"map", "--from", "90"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto lines = lines_of(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "sender delay of 53-word transfers from logical tile 90 (physical 1), K410 topology");
    EXPECT_NE(result.out.find("\nx: the planner refuses: DuplicateTile (1 tile)\n"), std::string::npos);
    const auto grid = grid_of(result.out);
    ASSERT_EQ(grid.size(), 23U);
    const Topology k410 = Topology::k410();
    for (std::size_t row = 0; row < grid.size(); ++row) {
        ASSERT_EQ(grid[row].size(), 64U) << "row " << row;
    }
    EXPECT_EQ(grid[0][1], "x");     // logical 90 itself
    EXPECT_EQ(grid[22][4], "189");  // 90 -> 136, the largest start delay
    for (std::uint16_t logical = 0; logical < K410_TILES; ++logical) {
        const std::uint16_t physical = k410_logical_to_physical(logical);
        if (logical != 90) {
            ASSERT_EQ(grid[physical / 64][physical % 64], std::to_string(route_timing(1, physical).sender_delay))
                << "logical " << logical;
        }
    }
}

TEST(MapText, TheLogicalMetricShowsTheNumbering) {
    const auto result = tool({"map", "--to", "0", "--metric", "logical"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto grid = grid_of(result.out);
    ASSERT_EQ(grid.size(), 23U);
    for (std::uint16_t logical = 0; logical < K410_TILES; ++logical) {
        const std::uint16_t physical = k410_logical_to_physical(logical);
        ASSERT_EQ(grid[physical / 64][physical % 64], std::to_string(logical));
    }
}

TEST(MapText, ATopologyThatLeavesPositionsEmptyOrPlacesTilesBeyondTheLayoutSaysSo) {
    const ScratchFile file("0 2 2 5000\n");
    const auto result = tool({"map", "--to", "0", "--metric", "mux-time", "--topology", file.path()});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find(".: no logical tile at this position (1470 positions)"), std::string::npos);
    EXPECT_NE(result.out.find("1 position holds more than one logical tile; the lowest is shown"), std::string::npos);
    EXPECT_NE(result.out.find("1 logical tile lies beyond the 23 x 64 layout and is not drawn"), std::string::npos);
    const auto grid = grid_of(result.out);
    ASSERT_EQ(grid.size(), 23U);
    EXPECT_EQ(grid[0][0], "x");
    EXPECT_EQ(grid[0][2], std::to_string(time_to_mux(2, 0)));
    EXPECT_EQ(grid[0][1], ".");
}

TEST(MapSvg, IsWellFormedXmlWithOneCellPerTileAndHoverTexts) {
    const auto result = tool({"map", "--from", "90", "--format", "svg"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    pugi::xml_document svg;
    const auto parsed = svg.load_string(result.out.c_str());
    ASSERT_TRUE(parsed) << parsed.description() << " at byte " << parsed.offset;
    EXPECT_STREQ(svg.document_element().name(), "svg");
    EXPECT_EQ(svg.select_nodes("/svg/g[@class='tile']").size(), 1472U);
    EXPECT_EQ(svg.select_nodes("/svg/g[@class='tile']/title[text()='logical 136, physical 1412: sender delay 189']").size(), 1U);
    EXPECT_EQ(svg.select_nodes("/svg/g[@class='tile']/title[text()='logical 90, physical 1: the planner refuses: DuplicateTile (the sending tile)']").size(), 1U);
    const std::string title = svg.select_node("/svg/title").node().child_value();
    EXPECT_EQ(title, "sender delay of 53-word transfers from logical tile 90 (physical 1), K410 topology");
    EXPECT_EQ(svg.select_nodes("//linearGradient/stop").size(), 9U);  // the colour scale of the legend
}

TEST(MapSvg, EscapesTheTopologyFileName) {
    const ScratchFile file("0 1504 2\n");
    const std::string odd_name = file.path() + "&<'\">";
    std::rename(file.path().c_str(), odd_name.c_str());
    const auto result = tool({"map", "--to", "0", "--format", "svg", "--topology", odd_name});
    std::rename(odd_name.c_str(), file.path().c_str());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    pugi::xml_document svg;
    ASSERT_TRUE(svg.load_string(result.out.c_str()));
    const std::string title = svg.select_node("/svg/title").node().child_value();
    EXPECT_TRUE(title.ends_with(odd_name + " topology")) << title;
    EXPECT_EQ(svg.select_nodes("/svg/g[@class='tile']").size(), 2U);
    EXPECT_EQ(svg.select_nodes("/svg/g[@class='empty']").size(), 1470U);
}

TEST(Map, AnOriginOrCountThePlannerRefusesForEveryCellIsAnError) {
    const auto beyond = tool({"map", "--from", "5000"});
    EXPECT_EQ(beyond.exit_status, 1);
    EXPECT_EQ(beyond.out, "");
    EXPECT_EQ(beyond.err, "zarn-exchange: map: cannot plan transfers from 5000 (53 words): Tile(5000)\n");
    const auto no_words = tool({"map", "--to", "3", "--count", "0"});
    EXPECT_EQ(no_words.exit_status, 1);
    EXPECT_EQ(no_words.err, "zarn-exchange: map: cannot plan transfers to 3 (0 words): Count(0)\n");
}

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
    testing::ProcessResult run(Stdout mode) {
        const ScratchFile input(GetParam().input);
        return tool(GetParam().arguments, ProcessOptions().with_stdout(mode).with_stdin(input.path()));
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

// A closed descriptor 1 is reopened on /dev/null: output goes nowhere, and
// the run ends as it would with its output read.
TEST_P(ToolWriteFailure, StartedWithStdoutClosedEndsAsWhenItsOutputIsRead) {
    const auto read = run(Stdout::Captured);
    ASSERT_FALSE(read.out.empty());
    const auto closed = run(Stdout::Closed);
    EXPECT_EQ(closed.exit_status, read.exit_status);
    EXPECT_EQ(closed.err, read.err);
}

INSTANTIATE_TEST_SUITE_P(
    EveryCommand, ToolWriteFailure,
    ::testing::Values(OutputCase{{"plan", "0", "1", "53"}},
                      OutputCase{{"plan", "5", "5", "53", "--format", "json"}},
                      OutputCase{{"batch"}},
                      OutputCase{{"decode", "41800003"}},
                      OutputCase{{"decode"}},
                      OutputCase{{"map", "--from", "0"}},
                      OutputCase{{"map", "--from", "0", "--format", "svg"}},
                      OutputCase{{"--help"}},
                      OutputCase{{"plan", "90", "136", "1", "--explain"}},
                      OutputCase{{"plan", "0", "1", "53", "--format", "json"}},
                      OutputCase{{"plan", "0", "1", "53", "--format", "json", "--explain"}},
                      OutputCase{{"batch", "--format", "json"}},
                      OutputCase{{"batch"}, "0 1 53\n5 5 53\n"},                     // status 1 if written
                      OutputCase{{"batch", "--format", "json"}, "5 5 53\n"},          // status 1 if written
                      OutputCase{{"batch"}, "0 1 53\n0 1 x\n"},                      // status 2 if written
                      OutputCase{{"decode"}, "41800003 zz\n"},                       // status 2 if written
                      OutputCase{{"map", "--to", "5", "--metric", "logical"}},
                      OutputCase{{"--version"}},
                      OutputCase{{"batch", "--help"}}),
    [](const auto& case_info) { return "case_" + std::to_string(case_info.index); });

}  // namespace
}  // namespace zarn_exchange
