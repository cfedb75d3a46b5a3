// The zarn-exchange command-line tool, run as a process: what each command
// prints, and its exit status and message on every kind of failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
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

#include "cli.hpp"
#include "exit_status.hpp"
#include "tile_map.hpp"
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
                      std::vector<std::uint32_t> sender_row,
                      std::vector<std::uint32_t> receiver_row) {
    // Takes the words by value, so the zero fill below changes a copy and leaves the caller's row
    // as it was.
    const auto row = [](std::vector<std::uint32_t> words) {
        // A row has nine words, and the plan line prints the unused ones too. A sender row given
        // as three words therefore ends in six times 00000000. The separator is printed with the
        // word that follows it, so the first word has none.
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
           std::to_string(receiver) + "(" + std::to_string(receiver_physical) +
           ") sender=" + row(std::move(sender_row)) + " receiver=" + row(std::move(receiver_row));
}

// The receiver row of a 53-word transfer to any tile in layout row 0, whose receiver phase is 0.
// The delay_pic word 61980000 has a = 0 + 51, and the delay_xpic word 64000640 has a = 53 - 53 =
// 0. Physical tiles 0, 2 and 63 all lie in row 0, so the cases below share these words whatever
// the sender.
const std::vector<std::uint32_t> RECEIVER_53 = {0x00000001, 0x41800003, 0x641C0000, 0x61980000,
                                                0x64000640, 0x40A00038, 0x43A00000};

// One command line and the line it must print. The arguments stand in the order plan, SENDER,
// RECEIVER, COUNT, with options after them; the printer below reads entries 1 to 3 and so needs at
// least four.
struct PlanCase {
    std::vector<std::string> arguments;
    std::string line;
    friend std::ostream& operator<<(std::ostream& out, const PlanCase& c) {
        return out << c.arguments[1] << "->" << c.arguments[2] << ", " << c.arguments[3];
    }
};

// Gives each PlanCase a test of its own, so one wrong plan does not hide the others.
class PlanText : public ::testing::TestWithParam<PlanCase> {};

// The comparison covers the whole of standard output, so a heading or a missing line feed fails as
// surely as a wrong word. Standard error must stay empty on success.
TEST_P(PlanText, PrintsThePlanLine) {
    const auto result = tool(GetParam().arguments);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, GetParam().line + "\n");
    EXPECT_EQ(result.err, "");
}

// The sender row shrinks and grows with the timing. From 780 to 0 the start delay is -1, which
// needs no word; from 780 to 1 it is 0, which does (40a00000), and one word of data leaves a
// trailing delay of 4 - 0 - 1 = 3 (40a00003). A count of 4148 splits into 64 words in the send
// word and 4084 in the send-off word. The last case shows that leading zeros are still decimal.
INSTANTIATE_TEST_SUITE_P(
    KnownPlans, PlanText,
    ::testing::Values(
        PlanCase{
            {"plan", "0", "1", "53"},
            plan_line(0, 0, 1, 2, {0x41800003, 0x40A0008B, 0x7E800001, 0x43A00000}, RECEIVER_53)},
        PlanCase{{"plan", "780", "0", "53"},
                 plan_line(780, 1440, 0, 0, {0x41800003, 0x7E800002, 0x43A00000}, RECEIVER_53)},
        PlanCase{
            {"plan", "780", "1", "1"},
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
                 plan_line(0, 0, 1471, 63, {0x41800003, 0x40A0008B, 0x7E800001, 0x43A00000},
                           RECEIVER_53)},
        PlanCase{
            {"plan", "00", "01", "053"},
            plan_line(0, 0, 1, 2, {0x41800003, 0x40A0008B, 0x7E800001, 0x43A00000}, RECEIVER_53)}),
    [](const auto& case_info) { return "case_" + std::to_string(case_info.index); });

// Checks the object twice. Comparing parsed values proves the fields and that there are no others,
// but ignores their order; the text comparison at the end pins the order of the first fields. With
// 65 words the sender row needs both 7fe00002 for 64 words and 70000002 for the one left over.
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
    EXPECT_TRUE(result.out.starts_with(
        R"({"sender_logical":780,"receiver_logical":0,"count":65,"sender_physical":1440,)"));
}

// The expected numbers follow from one request. Physical 1412 is 22 x 64 + 4, so row 22, position
// 4, and the receiver phase is 2 x 22 = 44. The trailing delay is 4 - 189 - 1 = -186, a negative
// value that is reported although no word is made for it.
TEST(PlanJson, ExplainAddsPositionsRouteLayoutAndDecodedRows) {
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
    EXPECT_EQ(plan["trailing_delay"], -186);
    EXPECT_EQ(plan["send_words"], 1);
    EXPECT_EQ(plan["send_off_words"], 0);
    EXPECT_EQ(plan["schedule"], "1 to 51 words");
    EXPECT_EQ(
        plan["sender_decoded"][1],
        Json::parse(R"({"word":"40a000bd","format":"delay","cycles":189,"role":"start_delay"})"));
    EXPECT_EQ(
        plan["sender_decoded"][2],
        Json::parse(R"({"word":"78000001","format":"send","words":1,"direction":1,"base_word":0,
                              "role":"first_packet"})"));
    // For 1 to 51 words the delay_xpic word comes before the delay_pic word. Here its a is 1 - 1 =
    // 0, and the next word's a is 44 + 51 - 1 = 94. The rules object names the formula of the
    // operands that are derived; b has none.
    EXPECT_EQ(plan["receiver_decoded"][3],
              Json::parse(R"({"word":"64000640","format":"delay_xpic","a":0,"b":0,"c":1600,
                              "role":"schedule","rules":{"a":"count - 1","c":"1600"}})"));
    EXPECT_EQ(plan["receiver_decoded"][4],
              Json::parse(R"({"word":"62f00000","format":"delay_pic","a":94,"b":0,"c":0,
                              "role":"schedule","rules":{"a":"receiver phase + 51 - count"}})"));
    // The last of the nine words is zero fill: it decodes as data, and its role tells it apart
    // from the lead word, which is data as well.
    EXPECT_EQ(plan["receiver_decoded"][8],
              Json::parse(R"({"word":"00000000","format":"data","role":"unused"})"));
}

// The rows of a text explanation: index, decoded word and the note after it,
// which all start in one column.
struct ExplainedWord {
    // The index is kept as text, as printed. It starts again at 0 for the receiver row, so it does
    // not identify a word by itself.
    std::string index;
    std::string decoded;
    std::string note;
    // Lets whole vectors of rows be compared in one expectation; the printer below then shows the
    // rows that differ.
    friend bool operator==(const ExplainedWord&, const ExplainedWord&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ExplainedWord& w) {
        return out << w.index << " | " << w.decoded << " | " << w.note;
    }
};

// Picks the word rows out of a whole explanation and splits each at its runs of two spaces. The
// rows of the sender come first, then those of the receiver, in one list. note_column is set to
// the column at which the notes start, or stays 0 when no row has a note.
std::vector<ExplainedWord> explained_words(const std::vector<std::string>& lines,
                                           std::size_t& note_column) {
    std::vector<ExplainedWord> words;
    note_column = 0;
    for (const std::string& line : lines) {
        // A word row is indented by exactly four spaces and then has its index. Fact lines are
        // indented by two and the lines about zero words by seven, so both are passed over. The
        // size check comes before line[4] is read.
        if (!line.starts_with("    ") || line.size() < 6 || line[4] == ' ') {
            continue;
        }
        // For "    0  41800003  opening" the two spaces after the index are at 5, so the word
        // starts at 7 and the index is the single character at 4.
        const std::size_t decoded_at = line.find("  ", 4) + 2;
        // Starts the search past the eight hex digits and the two spaces behind them. Without the
        // 10 it would find those spaces and take the mnemonic for the note.
        const std::size_t gap = line.find("  ", decoded_at + 10);
        ExplainedWord word{line.substr(4, decoded_at - 6), line.substr(decoded_at), ""};
        if (gap != std::string::npos) {
            const std::size_t note_at = line.find_first_not_of(' ', gap);
            word.decoded = line.substr(decoded_at, gap - decoded_at);
            word.note = line.substr(note_at);
            // The first note sets the column and each later one must match it, across both the
            // sender and the receiver rows.
            EXPECT_TRUE(note_column == 0 || note_column == note_at) << line;
            note_column = note_at;
        }
        words.push_back(word);
    }
    return words;
}

// The facts are looked up one by one, so their order is free, while the word rows must match as a
// complete list in order. The request shows two words that are left out or added by rule: the
// start delay is 111 - 112 = -1, so no word, and 65 words are one more than the send word holds,
// so a send-off word follows.
TEST(PlanExplain, GivesTilesTimingAndBothRowsWithWhereEachWordComesFrom) {
    const auto result = tool({"plan", "780", "0", "65", "--explain"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto lines = lines_of(result.out);
    ASSERT_FALSE(lines.empty());
    // The explanation opens with the same line that plan prints without --explain.
    EXPECT_EQ(lines[0], plan_line(780, 1440, 0, 0, {0x41800003, 0x7FE00002, 0x70000002, 0x43A00000},
                                  {0x00000001, 0x41800003, 0x641C0000, 0x61980000, 0x64030640,
                                   0x40A00038, 0x43A00000}));
    const std::vector<std::string> facts = {
        "  sender          logical 780, physical 1440: row 22, position 32",
        "  receiver        logical 0, physical 0: row 0, position 0",
        "  displacement    -47",
        "  direction       2 (negative displacement)",
        "  mux time        112",
        "  sender delay    -1 = 111 - mux time: no start delay word",
        "  receiver phase  0 = 2 x receiver row 0",
        "  count           65 words: 64 in the send word, 1 in the send-off word",
        "  trailing delay  -60 = 4 - sender delay - count: none",
        "  schedule        receiver row for 53 words and more",
        "  sender row",
        "  receiver row",
        "       words 4 to 8 are 0",
        "       words 7 and 8 are 0",
    };
    for (const std::string& expected : facts) {
        // The seven-space lines count from 0: the sender uses words 0 to 3 and the receiver words
        // 0 to 6, which leaves 4 to 8 and 7 and 8 as zero fill.
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    }
    std::size_t note_column = 0;
    EXPECT_EQ(explained_words(lines, note_column),
              (std::vector<ExplainedWord>{
                  {"0", "41800003  opening", ""},
                  {"1", "7fe00002  send words=64 direction=2 base_word=0", "first packet"},
                  {"2", "70000002  send_off words=1 direction=2 base_word=0", "continuation"},
                  {"3", "43a00000  closing", ""},
                  {"0", "00000001  data", "lead word"},
                  {"1", "41800003  opening", ""},
                  {"2", "641c0000  delay_xpic a=112 b=0 c=0", "the same for every transfer"},
                  {"3", "61980000  delay_pic a=51 b=0 c=0", "a = receiver phase + 51"},
                  {"4", "64030640  delay_xpic a=12 b=0 c=1600", "a = count - 53; c = 1600"},
                  {"5", "40a00038  delay cycles=56", "cycles = 56"},
                  {"6", "43a00000  closing", ""},
              }));
    // A column of 0 would mean that no note was found at all, and then the alignment check had
    // nothing to compare.
    EXPECT_GT(note_column, 0U);
}

// A refused plan's explanation gives what the checks found before the
// refusal, on standard output, and the message on standard error.
struct RefusedExplanation {
    // Written to a scratch file for the run; the entry's place in the table is the logical tile
    // and its value the physical one.
    std::string table;  // a topology file; empty: K410
    std::vector<std::string> request;
    std::vector<std::string> lines;  // standard output
    std::string message;
    std::string json;  // the --format json object
    friend std::ostream& operator<<(std::ostream& out, const RefusedExplanation& c) {
        return out << c.message;
    }
};

// Runs one refused request in the text and JSON forms through a shared helper, so both forms
// answer the same command line.
class PlanExplainRefused : public ::testing::TestWithParam<RefusedExplanation> {
protected:
    // Builds plan, the request, --explain, the extra options and, when the case has a table,
    // --topology with its path. The parameter comes from GetParam, which is usable here because
    // the call happens inside a running test.
    static testing::ProcessResult run(const std::vector<std::string>& extra) {
        std::vector<std::string> arguments{"plan"};
        arguments.insert(arguments.end(), GetParam().request.begin(), GetParam().request.end());
        arguments.emplace_back("--explain");
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        if (GetParam().table.empty()) {
            return tool(arguments);
        }
        // The file must outlive the tool's run, so the call is made in this scope; the destructor
        // removes the file once the result has been built.
        const ScratchFile table(GetParam().table);
        arguments.insert(arguments.end(), {"--topology", table.path()});
        return tool(arguments);
    }
};

// The text form splits its answer: the findings go to standard output and the reason to standard
// error. The JSON form puts the reason into the object as "meaning" and leaves standard error
// empty. Both end with status 1.
TEST_P(PlanExplainRefused, ShowsWhatWasFoundAndTheLimitItBroke) {
    const auto result = run({});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(lines_of(result.out), GetParam().lines);
    EXPECT_EQ(result.err, "zarn-exchange: " + GetParam().message + "\n");
    const auto json = run({"--format", "json"});
    EXPECT_EQ(json.exit_status, 1);
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(Json::parse(json.out), Json::parse(GetParam().json));
}

// The cases stop the planner at different checks, and the output shows how far it got. A bad count
// gives only the count, since no tile was looked at. Equal tiles give the logical numbers without
// physical ones. An unknown receiver comes with the sender's place. The table "1504 0" passes all
// of those: both places and the route are known, and only 111 - 114 = -3 falls below the least
// start delay of -1.
INSTANTIATE_TEST_SUITE_P(
    EachCheck, PlanExplainRefused,
    ::testing::Values(
        RefusedExplanation{
            "1504 0\n",
            {"0", "1", "53"},
            {"0->1 error=Schedule(\"sender delay\")",
             "  sender          logical 0, physical 1504: row 23, position 32",
             "  receiver        logical 1, physical 0: row 0, position 0", "  displacement    -47",
             "  direction       2 (negative displacement)", "  mux time        114",
             "  sender delay    -3 = 111 - mux time: outside -1 to 524287, so no plan",
             "  receiver phase  0 = 2 x receiver row 0"},
            "cannot plan 0->1 (53 words): start delay -3 (111 - mux time 114) is outside -1 to "
            "524287: Schedule(\"sender delay\")",
            R"json({"sender_logical":0,"receiver_logical":1,"count":53,"error":"Schedule(\"sender delay\")",
                "sender_physical":1504,"sender_row":23,"sender_position":32,
                "receiver_physical":0,"receiver_row":0,"receiver_position":0,"displacement":-47,
                "direction":2,"mux_time":114,"sender_delay":-3,"receiver_phase":0,
                "meaning":"start delay -3 (111 - mux time 114) is outside -1 to 524287",
                "sender_delay_range":[-1,524287]})json"},
        RefusedExplanation{
            "",
            {"0", "1472", "53"},
            {"0->1472 error=Tile(1472)",
             "  sender          logical 0, physical 0: row 0, position 0",
             "  receiver        logical 1472: not in the topology (logical 0 to 1471)"},
            "cannot plan 0->1472 (53 words): receiver 1472 is not in the topology (logical 0 to "
            "1471): Tile(1472)",
            R"json({"sender_logical":0,"receiver_logical":1472,"count":53,"error":"Tile(1472)",
                "sender_physical":0,"sender_row":0,"sender_position":0,
                "meaning":"receiver 1472 is not in the topology (logical 0 to 1471)",
                "logical_range":[0,1471]})json"},
        RefusedExplanation{
            "",
            {"9", "9", "53"},
            {"9->9 error=DuplicateTile", "  sender          logical 9",
             "  receiver        logical 9: the sender itself, so no plan"},
            "cannot plan 9->9 (53 words): sender and receiver are the same logical tile: DuplicateTile",
            R"json({"sender_logical":9,"receiver_logical":9,"count":53,"error":"DuplicateTile",
                "meaning":"sender and receiver are the same logical tile"})json"},
        RefusedExplanation{
            "",
            {"0", "1", "0"},
            {"0->1 error=Count(0)", "  count           0 words: outside 1 to 4148, so no plan"},
            "cannot plan 0->1 (0 words): count 0 is outside 1 to 4148: Count(0)",
            R"json({"sender_logical":0,"receiver_logical":1,"count":0,"error":"Count(0)",
                "meaning":"count 0 is outside 1 to 4148","count_range":[1,4148]})json"}),
    [](const auto& case_info) { return "case_" + std::to_string(case_info.index); });

// ---- the explanation at the edges of each rule ----

// What a text explanation says of the sender's timing, the count and the
// schedule: the number its line starts with, if any, and the whole line
// after the fact's name.
struct ShownFact {
    // Stays 0 when the fact's text starts with no number, as the schedule's does.
    std::int64_t value = 0;
    std::string text;
};

// Returns the first line with this fact. The space after the name matters: it keeps a name from
// matching a longer word that merely begins with it. A fact that is not there fails the test but
// does not stop it, and comes back as 0 with an empty text.
ShownFact shown_fact(const std::vector<std::string>& lines, const std::string& name) {
    const std::string start = "  " + name + " ";
    for (const std::string& line : lines) {
        if (line.starts_with(start)) {
            // The padding between name and value has to go first, because from_chars does not skip
            // blanks. It does read a minus sign, so "-1 = 111 - mux time" gives -1, and it stops
            // at the first character that is no digit.
            const std::string text = line.substr(line.find_first_not_of(' ', start.size()));
            ShownFact fact{0, text};
            std::from_chars(text.data(), text.data() + text.size(), fact.value);
            return fact;
        }
    }
    ADD_FAILURE() << "no fact \"" << name << "\"";
    return {};
}

// Turns the hex strings of a JSON row back into numbers and decodes them with the library, so that
// the tests can compare fields instead of bit patterns.
std::vector<DecodedWord> decoded_row(const Json& hex_words) {
    std::vector<DecodedWord> row;
    for (const Json& word : hex_words) {
        row.push_back(decode_word(
            static_cast<std::uint32_t>(std::stoul(word.get<std::string>(), nullptr, 16))));
    }
    return row;
}

// A request that the planner accepts, picked so that one rule is at its edge; the name says which
// and becomes part of the test's name.
struct EdgeRequest {
    std::string name;
    std::uint16_t sender;
    std::uint16_t receiver;
    std::uint32_t count;
    friend std::ostream& operator<<(std::ostream& out, const EdgeRequest& c) {
        return out << c.name;
    }
};

// Its cases hold no expected numbers. The test compares the explanation with the plan's own words,
// so a new edge needs only a request.
class PlanExplainEdges : public ::testing::TestWithParam<EdgeRequest> {};

// Whatever the explanation says, in text and in JSON, the words of the plan
// say too: a start delay word exactly when it shows one, with its cycles;
// the count split between the send and send-off words; a trailing delay
// word exactly when it shows one; the schedule's order of words.
TEST_P(PlanExplainEdges, ShowsWhatTheDecodedWordsHold) {
    const EdgeRequest& request = GetParam();
    const std::vector<std::string> arguments{"plan", std::to_string(request.sender),
                                             std::to_string(request.receiver),
                                             std::to_string(request.count), "--explain"};
    const auto text = tool(arguments);
    ASSERT_EQ(text.exit_status, 0) << text.err;
    std::vector<std::string> json_arguments = arguments;
    // The same request again with JSON output, so the two forms can be held against each other as
    // well as against the words.
    json_arguments.insert(json_arguments.end(), {"--format", "json"});
    const auto json_run = tool(json_arguments);
    ASSERT_EQ(json_run.exit_status, 0) << json_run.err;
    const Json json = Json::parse(json_run.out);
    const auto lines = lines_of(text.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], line_of(Topology::k410(), request.sender, request.receiver, request.count));

    const ShownFact start_delay = shown_fact(lines, "sender delay");
    const ShownFact count = shown_fact(lines, "count");
    const ShownFact trailing_delay = shown_fact(lines, "trailing delay");
    const ShownFact schedule = shown_fact(lines, "schedule");
    const ShownFact phase = shown_fact(lines, "receiver phase");
    // The number a text fact starts with must be the JSON field's value. This ties the two forms
    // together before either is compared with the decoded words.
    EXPECT_EQ(json["sender_delay"], start_delay.value);
    EXPECT_EQ(json["trailing_delay"], trailing_delay.value);
    EXPECT_EQ(json["receiver_phase"], phase.value);
    EXPECT_EQ(count.value, request.count);
    // "65 words: 64 in the send word, 1 in the send-off word"
    std::uint32_t send_words = 0;
    std::uint32_t send_off_words = 0;
    // The total before the colon was read by shown_fact already; what follows it is the split.
    // Without a colon there is nothing to take apart, so the test ends here.
    const auto split_at = count.text.find(": ");
    ASSERT_NE(split_at, std::string::npos) << count.text;
    std::string_view rest = std::string_view(count.text).substr(split_at + 2);
    // Reads a number at the front of rest and drops its digits, which leaves rest at the text
    // behind the number. It returns false when no number stands there or it does not fit.
    const auto number = [&rest](std::uint32_t& value) {
        const auto [end, problem] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
        return problem == std::errc{};
    };
    ASSERT_TRUE(number(send_words)) << count.text;
    ASSERT_TRUE(rest.starts_with(" in the send word")) << count.text;
    rest.remove_prefix(std::string_view(" in the send word").size());
    // The second part appears only when there is a send-off word. For 64 words rest is empty by
    // now and send_off_words keeps its 0; for 65 words it reads ", 1 in the send-off word".
    if (!rest.empty()) {
        ASSERT_TRUE(rest.starts_with(", ")) << count.text;
        rest.remove_prefix(2);
        ASSERT_TRUE(number(send_off_words)) << count.text;
        ASSERT_EQ(rest, " in the send-off word") << count.text;
    }
    EXPECT_EQ(json["send_words"], send_words);
    EXPECT_EQ(json["send_off_words"], send_off_words);
    EXPECT_EQ(send_words + send_off_words, request.count);
    ASSERT_TRUE(schedule.text.starts_with("receiver row for ")) << schedule.text;
    // Text and JSON use the same wording for the schedule, and the text form only puts "receiver
    // row for " before it. The branches further down rely on these exact strings.
    EXPECT_EQ(json["schedule"], schedule.text.substr(std::string("receiver row for ").size()));

    // The notes of the text rows and the roles of the JSON rows, word by word.
    std::size_t note_column = 0;
    // The sender's rows come first in this list, so a position in the sender row is also its index
    // here. That would not hold for receiver words.
    const std::vector<ExplainedWord> explained = explained_words(lines, note_column);
    // Checks that the two forms label sender word number `word` alike, then returns the label for
    // the caller to compare. The JSON role first_packet must appear in the text as "first packet".
    // at() throws if the text form has too few rows, which fails the test instead of reading past
    // the end.
    const auto role_of = [&](std::size_t word) {
        std::string role = json["sender_decoded"][word]["role"];
        std::string note = role;
        std::replace(note.begin(), note.end(), '_', ' ');
        EXPECT_EQ(explained.at(word).index, std::to_string(word));
        EXPECT_EQ(explained.at(word).note, note) << "sender word " << word;
        return role;
    };

    const std::vector<DecodedWord> sender = decoded_row(json["sender"]);
    // Walks the sender row from behind its opening word. `at` moves on only over optional words
    // that are present, so each check below looks at the word that must come next, and the walk
    // must end on the closing word.
    std::size_t at = 1;
    const bool start_word = sender[at].format == WordFormat::Delay;
    // Zero is the edge: a start delay of 0 still gets a word and only -1 goes without. The test
    // cases hold both, with 780 -> 0 at -1 and 780 -> 1 at 0.
    EXPECT_EQ(start_word, start_delay.value >= 0) << start_delay.text;
    EXPECT_EQ(start_delay.text.ends_with(": no start delay word"), !start_word) << start_delay.text;
    if (start_word) {
        EXPECT_EQ(sender[at].cycles, start_delay.value);
        EXPECT_EQ(role_of(at), "start_delay");
        ++at;
    }
    ASSERT_EQ(sender[at].format, WordFormat::Send);
    // The word stores its count less one, so 64 words are held as 63.
    EXPECT_EQ(sender[at].count_minus_one + 1, send_words);
    EXPECT_EQ(role_of(at), "first_packet");
    ++at;
    // The word after the send word is a send-off word exactly when the text promised words for it;
    // otherwise it is a trailing delay or the closing word, and `at` stays where it is.
    EXPECT_EQ(sender[at].format == WordFormat::SendOff, send_off_words != 0);
    if (sender[at].format == WordFormat::SendOff) {
        EXPECT_EQ(sender[at].count_minus_one + 1, send_off_words);
        EXPECT_EQ(role_of(at), "continuation");
        ++at;
    }
    const bool trailing_word = sender[at].format == WordFormat::Delay;
    // The trailing delay is 4 - sender delay - count. From 780 to 0 the sender delay is -1, so
    // five words give 0, which has a word, and six give -1, which has none.
    EXPECT_EQ(trailing_word, trailing_delay.value >= 0) << trailing_delay.text;
    EXPECT_EQ(trailing_delay.text.ends_with(": none"), !trailing_word) << trailing_delay.text;
    if (trailing_word) {
        EXPECT_EQ(sender[at].cycles, trailing_delay.value);
        EXPECT_EQ(role_of(at), "trailing_delay");
        ++at;
    }
    // Reaching the closing word here proves that the row has no words besides the ones the
    // explanation accounted for.
    EXPECT_EQ(sender[at].word, CLOSING_WORD);

    // The receiver's delay_pic and delay_xpic words in the order and with the
    // operands the schedule shown stands for.
    const std::vector<DecodedWord> receiver = decoded_row(json["receiver"]);
    const auto words = static_cast<std::uint32_t>(request.count);
    const auto receiver_phase = static_cast<std::uint32_t>(phase.value);
    // The format and first operand expected of one schedule word; the order of the two words is
    // part of what a schedule means.
    struct Operand {
        WordFormat format;
        std::uint32_t a;
    };
    std::array<Operand, 2> expected{};
    if (json["schedule"] == "1 to 51 words") {
        // With 51 words and phase 0 this gives a = 50 for delay_xpic and then a = 0 for delay_pic.
        // More words would make the second value negative at phase 0, which the unsigned
        // arithmetic here could not show.
        expected = {Operand{WordFormat::DelayXpic, words - 1},
                    Operand{WordFormat::DelayPic, receiver_phase + 51 - words}};
    } else if (json["schedule"] == "exactly 52 words") {
        expected = {Operand{WordFormat::DelayPic, receiver_phase + 50},
                    Operand{WordFormat::DelayXpic, 0}};
    } else {
        // Naming the last schedule in an assertion keeps an unknown text from being checked
        // against the rules for 53 words and more.
        ASSERT_EQ(json["schedule"], "53 words and more");
        expected = {Operand{WordFormat::DelayPic, receiver_phase + 51},
                    Operand{WordFormat::DelayXpic, words - 53}};
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Words 0 to 2 of a receiver row are the lead word, the opening and a delay that is the
        // same for every transfer, so the schedule's pair stands at 3 and 4.
        EXPECT_EQ(receiver[3 + i].format, expected[i].format) << "receiver word " << 3 + i;
        EXPECT_EQ(receiver[3 + i].a, expected[i].a) << "receiver word " << 3 + i;
    }
}

// The cases stand on both sides of each rule. The start delay runs through -1, 0 and 189, and the
// trailing delay through -1, 0 and 4. Counts of 51, 52 and 53 take the three receiver schedules in
// turn, 64 and 65 lie around the first send-off word, and 4148 is the largest count.
INSTANTIATE_TEST_SUITE_P(
    EachRule, PlanExplainEdges,
    ::testing::Values(EdgeRequest{"start_delay_none", 780, 0, 53},
                      EdgeRequest{"start_delay_zero", 780, 1, 53},
                      EdgeRequest{"start_delay_largest", 90, 136, 53},
                      EdgeRequest{"trailing_delay_none", 780, 0, 6},
                      EdgeRequest{"trailing_delay_zero", 780, 0, 5},
                      EdgeRequest{"trailing_delay_four", 780, 0, 1},
                      EdgeRequest{"count_51", 0, 1, 51}, EdgeRequest{"count_52", 0, 1, 52},
                      EdgeRequest{"count_53", 0, 1, 53}, EdgeRequest{"count_64", 0, 1, 64},
                      EdgeRequest{"count_65", 0, 1, 65}, EdgeRequest{"count_largest", 0, 1, 4148}),
    [](const auto& case_info) { return case_info.param.name; });

// rendering is the planner's error as JSON gives it; message is the whole sentence for a reader,
// which ends with that same rendering.
struct RefusalCase {
    std::vector<std::string> arguments;
    std::string rendering;
    std::string message;
    friend std::ostream& operator<<(std::ostream& out, const RefusalCase& c) {
        return out << c.rendering;
    }
};

// Holds each refusal against both output forms, which put the reason in different places.
class PlanRefused : public ::testing::TestWithParam<RefusalCase> {};

// Without --explain a refused plan leaves standard output empty, so a script that reads it cannot
// mistake a message for a plan.
TEST_P(PlanRefused, SaysWhyOnStderrWithStatus1) {
    const auto result = tool(GetParam().arguments);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "zarn-exchange: " + GetParam().message + "\n");
}

// In JSON the refusal is the answer itself: it goes to standard output and standard error stays
// empty, but the status is still 1.
TEST_P(PlanRefused, GivesTheErrorObjectInJson) {
    auto arguments = GetParam().arguments;
    arguments.insert(arguments.end(), {"--format", "json"});
    const auto result = tool(arguments);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "");
    const Json refusal = Json::parse(result.out);
    // The numbers come from the case's own arguments, so entries 1 to 3 must be the sender, the
    // receiver and the count.
    EXPECT_EQ(refusal["sender_logical"], std::stoul(arguments[1]));
    EXPECT_EQ(refusal["receiver_logical"], std::stoul(arguments[2]));
    EXPECT_EQ(refusal["count"], std::stoul(arguments[3]));
    EXPECT_EQ(refusal["error"], GetParam().rendering);
    // Four fields are the request and the error. What --explain adds, such as the meaning and the
    // ranges, must not appear here.
    EXPECT_EQ(refusal.size(), 4U);
}

// Two cases break more than one rule and so pin the order of the checks. 3 -> 3 with 0 words
// reports the count, not the equal tiles, and 1473 -> 1472 reports the sender before the receiver.
// The largest 32-bit count must come back unchanged, and "1 word" is singular.
INSTANTIATE_TEST_SUITE_P(
    PlannerErrors, PlanRefused,
    ::testing::Values(
        RefusalCase{{"plan", "0", "0", "53"},
                    "DuplicateTile",
                    "cannot plan 0->0 (53 words): sender and receiver are the same logical tile: "
                    "DuplicateTile"},
        RefusalCase{{"plan", "3", "3", "0"},
                    "Count(0)",
                    "cannot plan 3->3 (0 words): count 0 is outside 1 to 4148: Count(0)"},
        RefusalCase{{"plan", "0", "1", "4294967295"},
                    "Count(4294967295)",
                    "cannot plan 0->1 (4294967295 words): count 4294967295 is outside 1 to 4148: "
                    "Count(4294967295)"},
        RefusalCase{{"plan", "1473", "1472", "1"},
                    "Tile(1473)",
                    "cannot plan 1473->1472 (1 word): sender 1473 is not in the topology (logical "
                    "0 to 1471): Tile(1473)"},
        RefusalCase{{"plan", "0", "65535", "53"},
                    "Tile(65535)",
                    "cannot plan 0->65535 (53 words): receiver 65535 is not in the topology "
                    "(logical 0 to 1471): Tile(65535)"}),
    [](const auto& case_info) { return "case_" + std::to_string(case_info.index); });

// The table puts logical 0 on physical 1440 and logical 1 on physical 0, the physical tiles of 780
// and 0 in K410, so the row words must be the same although the logical numbers differ. The
// comment line in the file must not count as an entry.
TEST(PlanTopology, UsesTheTableOfTheFileAndEscapesTheQuotedErrorInJson) {
    const ScratchFile like_780_to_0("# two tiles at the far ends of the layout\n1440 0\n");
    const auto planned = tool({"plan", "0", "1", "53", "--topology", like_780_to_0.path()});
    EXPECT_EQ(planned.exit_status, 0) << planned.err;
    EXPECT_EQ(planned.out,
              plan_line(0, 1440, 1, 0, {0x41800003, 0x7E800002, 0x43A00000}, RECEIVER_53) + "\n");

    const ScratchFile beyond("1504 0");
    const auto refused =
        tool({"plan", "0", "1", "53", "--format", "json", "--topology", beyond.path()});
    EXPECT_EQ(refused.exit_status, 1);
    // The error's text contains quotation marks. If they were not escaped, the line would not
    // parse, so parsing it is already half of the check.
    EXPECT_EQ(Json::parse(refused.out)["error"], "Schedule(\"sender delay\")");
}

// A table the library refuses is bad input, named at the entry that breaks
// its rules, for every command that takes one.
struct RefusedTable {
    // The file's whole content. Where it lacks a final line feed, the last entry must still be
    // read and placed.
    std::string text;
    std::string where_and_why;  // after "FILE:"
    friend std::ostream& operator<<(std::ostream& out, const RefusedTable& c) {
        return out << c.where_and_why;
    }
};

// One table per case, tried on each command in the test's list.
class ToolRefusedTopology : public ::testing::TestWithParam<RefusedTable> {};

TEST_P(ToolRefusedTopology, IsStatus2NamingFileLineColumnEntryAndRule) {
    const ScratchFile table(GetParam().text);
    // A good request for batch, so that the table is the only thing that can be at fault.
    const ScratchFile requests("0 1 53\n");
    // The three commands that take a topology here, each with arguments that would work with a
    // good table. The name stands beside them because the message carries it.
    for (const auto& [arguments, command] :
         {std::pair{std::vector<std::string>{"plan", "0", "1", "10"}, "plan"},
          std::pair{std::vector<std::string>{"batch", requests.path()}, "batch"},
          std::pair{std::vector<std::string>{"map", "--from", "0"}, "map"}}) {
        // A copy, since the elements of an initializer list are const.
        auto with_table = arguments;
        with_table.insert(with_table.end(), {"--topology", table.path()});
        const auto result = tool(with_table);
        // Status 2 stands for bad input. The planner's refusals end with 1, so a caller can tell a
        // faulty table from a transfer that cannot be planned.
        EXPECT_EQ(result.exit_status, 2) << command;
        EXPECT_EQ(result.out, "") << command;
        EXPECT_EQ(result.err, "zarn-exchange: " + std::string(command) + ": topology: " +
                                  table.path() + ':' + GetParam().where_and_why + "\n");
    }
}

// Entries count from 0 across the whole file, while lines and columns count from 1. In "5 6\n7\t5"
// the second 5 is entry 3 at 2:3, so a tab takes one column. Comment lines count as lines but hold
// no entries, which puts 2048 at 3:3 as entry 1. The neighbour 2047 is the last tile in reach.
INSTANTIATE_TEST_SUITE_P(
    OutOfReachOrRepeated, ToolRefusedTopology,
    ::testing::Values(
        // Timed as physical 1952 and its phase cut to 7 bits, were it used.
        RefusedTable{"0 4000\n",
                     "1:3: entry 1: physical tile 4000 is beyond the exchange's reach "
                     "(physical tiles 0 to 2047)"},
        RefusedTable{"2047\n# the first past the reach\n  2048\n",
                     "3:3: entry 1: physical tile 2048 is beyond the exchange's reach (physical "
                     "tiles 0 to 2047)"},
        RefusedTable{"65535",
                     "1:1: entry 0: physical tile 65535 is beyond the exchange's reach "
                     "(physical tiles 0 to 2047)"},
        // Logical 0 and 1 on one tile would plan a tile sending to itself.
        RefusedTable{"0 0 1\n",
                     "1:3: entry 1: physical tile 0 is already the tile of entry 0 (at 1:1)"},
        RefusedTable{"5 6\n7\t5 # again\n",
                     "2:3: entry 3: physical tile 5 is already the tile of entry 0 (at 1:1)"}),
    [](const auto& case_info) { return "case_" + std::to_string(case_info.index); });

// message needs to be only a part of the output, so a case can give the words that matter and
// leave out the usage text around them.
struct BadArguments {
    std::vector<std::string> arguments;
    std::string message;  // a part of what stderr must say
    friend std::ostream& operator<<(std::ostream& out, const BadArguments& c) {
        return out << c.message;
    }
};

// Covers errors found in the command line or in the input it names, before any answer is printed.
class ToolBadArguments : public ::testing::TestWithParam<BadArguments> {};

// Shared by all cases: status 2, nothing on standard output, and a message that starts with the
// tool's name.
TEST_P(ToolBadArguments, NameTheArgumentWithStatus2AndPrintNothing) {
    const auto result = tool(GetParam().arguments);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("zarn-exchange: ")) << result.err;
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

// Numbers are plain decimal digits: a sign, a blank, a point or an empty text is "not a decimal
// number", whereas 41 nines are one and only too large. Control characters are shown escaped, as
// in "1\t". Near misses get a suggestion: "pln" is close to plan and gets one, "route" does not.
INSTANTIATE_TEST_SUITE_P(
    Refused, ToolBadArguments,
    ::testing::Values(
        BadArguments{{"plan", "x", "1", "53"},
                     "plan: SENDER \"x\" is not a decimal number from 0 to 65535"},
        BadArguments{{"plan", "0", "-1", "53"},
                     "plan: RECEIVER \"-1\" is not a decimal number from 0 to 65535"},
        BadArguments{{"plan", "65536", "1", "53"}, "plan: SENDER \"65536\" is above 65535"},
        BadArguments{{"plan", "0", "1", "4294967296"},
                     "plan: COUNT \"4294967296\" is above 4294967295"},
        BadArguments{{"plan", "0", "1", "5.0"}, "plan: COUNT \"5.0\" is not a decimal number"},
        BadArguments{{"plan", "0", "1", " 53"},
                     "plan: COUNT \" 53\" is not a decimal number from 0 to 4294967295"},
        BadArguments{{"plan", "0", "1", "53 "},
                     "plan: COUNT \"53 \" is not a decimal number from 0 to 4294967295"},
        BadArguments{{"plan", "+0", "1", "53"},
                     "plan: SENDER \"+0\" is not a decimal number from 0 to 65535"},
        BadArguments{{"plan", "0", "1", ""},
                     "plan: COUNT \"\" is not a decimal number from 0 to 4294967295"},
        BadArguments{{"plan", "0", "1", std::string(41, '9')},
                     "plan: COUNT \"" + std::string(41, '9') + "\" is above 4294967295"},
        BadArguments{{"plan", "0", "1\t", "53"},
                     "plan: RECEIVER \"1\\t\" is not a decimal number from 0 to 65535"},
        BadArguments{{"map", "--from", "0", "--count", "-0"},
                     "map: --count \"-0\" is not a decimal number"},
        BadArguments{{"plan", "0", "1"},
                     "plan: missing COUNT\nUsage: zarn-exchange plan SENDER RECEIVER COUNT"},
        BadArguments{{"plan", "0", "1", "53", "4"}, "plan: unexpected argument '4'"},
        BadArguments{{"plan", "0", "1", "53", "--bogus"}, "plan: unknown option '--bogus'\n"},
        BadArguments{{"plan", "0", "1", "53", "--explian"},
                     "plan: unknown option '--explian'; did you mean '--explain'?"},
        // An unknown option is named first, not the arguments it shifts.
        BadArguments{{"plan", "--fromat", "json", "0", "1", "53"},
                     "plan: unknown option '--fromat'; did you mean '--format'?"},
        BadArguments{{"--bogus"}, "unknown option '--bogus'"},
        BadArguments{
            {"--format", "json", "plan", "0", "1", "53"},
            "'--format' is an option of plan, batch, where and map: give it after the command"},
        BadArguments{{"plan", "0", "1", "53", "--format", "xml"},
                     "plan: --format: 'xml' is not one of its values\nIt takes text or json."},
        BadArguments{{"plan", "0", "1", "53", "--format", "jsno"},
                     "'jsno' is not one of its values; did you mean 'json'?"},
        BadArguments{{"plan", "0", "1", "53", "--format"},
                     "plan: --format needs a value: --format FORMAT"},
        BadArguments{{"plan", "0", "1", "53", "--explain=banana"},
                     "plan: --explain takes no value, but was given 'banana'"},
        BadArguments{{"plan", "0", "1", "53", "--topology", "/nonexistent/machine"},
                     "plan: topology: cannot open /nonexistent/machine: No such file or directory"},
        BadArguments{
            {},
            "no command given: the commands are plan, batch, decode, encode, where, map and help"},
        BadArguments{{"route", "0", "1"}, "'route' is not a command"},
        BadArguments{{"pln", "0", "1", "53"}, "'pln' is not a command; did you mean 'plan'?"},
        BadArguments{{"help", "mpa"}, "help: 'mpa' is not a command; did you mean 'map'?"},
        BadArguments{
            {"--log", "loud", "plan", "0", "1", "53"},
            "--log: 'loud' is not one of its values\nIt takes off, error, warn, info, debug or trace."},
        BadArguments{
            {"map"},
            "map: give --from LOGICAL or --to LOGICAL: the sender delay is a value of a transfer"},
        BadArguments{{"map", "--from", "1", "--to", "2"},
                     "map: give one of --from LOGICAL and --to LOGICAL, not both"},
        BadArguments{{"map", "--from", "1", "--metric", "speed"},
                     "map: --metric: 'speed' is not one of its values"},
        BadArguments{{"map", "--metric", "logical", "--rows", "3..2"},
                     "map: --rows \"3..2\" is not A..B (or A) with 0 <= A <= B <= 31"},
        BadArguments{{"map", "--metric", "logical", "--positions", "64"},
                     "map: --positions \"64\" is not A..B"},
        BadArguments{{"where", "65536"}, "where: PHYSICAL \"65536\" is above 65535"},
        BadArguments{{"where"}, "where: missing PHYSICAL"},
        BadArguments{{"decode", ""}, "decode: argument 1 is empty: it holds no word"},
        BadArguments{{"decode", "41800003", "# nothing"},
                     "decode: argument 2 (\"# nothing\"): it holds no word"},
        BadArguments{{"encode", ""}, "encode: argument 1 is empty: it holds no word"},
        BadArguments{{"map", "--to", "1", "--count", "-3"},
                     "map: --count \"-3\" is not a decimal number"},
        BadArguments{
            {"decode", "41800003", "0xg"},
            "decode: argument 2: \"0xg\" is not a hexadecimal word (1 to 8 hex digits, 0x optional)"},
        // Line feeds inside an argument (as "$(cat file)" gives) do not move the count on.
        BadArguments{{"decode", "41800003\nzz", "5"}, "decode: argument 1: \"zz\""},
        BadArguments{{"decode", "1\n2\n", "3", "zz"}, "decode: argument 3: \"zz\""},
        // The parser's own end-of-command mark dropped the arguments after it.
        BadArguments{{"plan", "++", "0", "1", "53"}, "\"++\" is not an argument"},
        BadArguments{{"plan", "0", "1", "53", "++"}, "\"++\" is not an argument"},
        // Named first, whatever else is wrong before it.
        BadArguments{{"plan", "0", "1", "53", "", "++"}, "\"++\" is not an argument"},
        // A file named like a command is still a file.
        BadArguments{{"batch", "plan"}, "batch: cannot open plan: No such file or directory"}),
    [](const auto& case_info) { return "case_" + std::to_string(case_info.index); });

TEST(ToolTopologyFile, AMalformedFileIsNamedWithItsLine) {
    const ScratchFile file("0 2\n64 x66\n");
    const auto result = tool({"map", "--from", "0", "--topology", file.path()});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "zarn-exchange: map: topology: " + file.path() +
                              ":2:4: \"x66\" is not a decimal number from 0 to 65535\n");
}

// The line of a status in a help text: "  1    the planner refused ...".
std::string status_line(const tool::ExitStatus& status) {
    // The line feed in front ties the match to the start of a line, so the number cannot be found
    // in the middle of some other text.
    std::string line = "\n  " + std::to_string(status.status);
    // Status 1 is padded with four spaces and 141 with two, so every meaning starts in the same
    // column, which is also the indent of a wrapped line.
    line.resize(8, ' ');  // the line feed, then seven columns
    line += status.meaning;
    line += '\n';
    return line;
}

// Help text with each line wrapped under a status's meaning joined back.
std::string unwrapped(const std::string& text) {
    // A line feed and the seven columns in front of a meaning. A new status line has its number in
    // the third column, so it does not match and stays a line of its own.
    constexpr std::string_view CONTINUATION = "\n       ";
    std::string joined;
    std::size_t from = 0;
    // The condition searches and stores the position at once. from marks the end of what has been
    // copied; the text behind the last match is added after the loop, so a text without wrapped
    // lines comes back unchanged.
    for (std::size_t at = 0; (at = text.find(CONTINUATION, from)) != std::string::npos;) {
        joined.append(text, from, at - from);
        joined += ' ';
        from = at + CONTINUATION.size();
    }
    joined.append(text, from);
    return joined;
}

// Works from the tool's own status table, so a status added there must appear in the main help and
// in the help of just those commands that can give it.
TEST(ToolHelp, EveryCommandHasHelpListingTheStatusesItCanGive) {
    const auto main_help = tool({"--help"});
    EXPECT_EQ(main_help.exit_status, 0);
    for (const char* expected :
         {"plan", "batch", "decode", "map", "\nExit status:\n", "ZARN_LOG"}) {
        EXPECT_NE(main_help.out.find(expected), std::string::npos) << expected;
    }
    // The help is unwrapped first because a long meaning may run over several lines, and the
    // search needs it in one piece.
    for (const tool::ExitStatus& status : tool::EXIT_STATUSES) {
        EXPECT_NE(unwrapped(main_help.out).find(status_line(status)), std::string::npos)
            << status.status;
    }
    // Pairs the name typed on the command line with the identifier that given_by expects.
    for (const auto& [command, id] :
         {std::pair{"plan", tool::Command::Plan}, std::pair{"batch", tool::Command::Batch},
          std::pair{"decode", tool::Command::Decode}, std::pair{"encode", tool::Command::Encode},
          std::pair{"where", tool::Command::Where}, std::pair{"map", tool::Command::Map}}) {
        const auto help = tool({command, "--help"});
        // Both ways of asking for a command's help must print the same text.
        EXPECT_EQ(tool({"help", command}).out, help.out) << command;
        EXPECT_EQ(help.exit_status, 0) << command;
        EXPECT_NE(help.out.find("Usage: zarn-exchange " + std::string(command)), std::string::npos);
        EXPECT_NE(help.out.find("\nExit status:\n"), std::string::npos) << command;
        for (const tool::ExitStatus& status : tool::EXIT_STATUSES) {
            // Compares two truths, so it fails in both directions: when a status the command can
            // give is not listed, and when one it cannot give is.
            EXPECT_EQ(unwrapped(help.out).find(status_line(status)) != std::string::npos,
                      status.given_by(id))
                << command << " and status " << status.status;
        }
    }
    // decode never asks the planner.
    EXPECT_FALSE(tool::EXIT_STATUSES[1].given_by(tool::Command::Decode));
    const auto version = tool({"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_TRUE(version.out.starts_with("zarn-exchange " + std::string(ZARN_EXCHANGE_VERSION_TEXT)))
        << version.out;
}

// Shows the two ways to ask for events and which one wins. The option is taken before or after the
// command and in capitals too. ZARN_LOG counts only when the option is absent.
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
    // The event is a debug event. With the option at info and the environment at debug, empty
    // output proves that the option decided.
    const auto option_wins = tool({"--log", "info", "plan", "0", "1", "53"},
                                  ProcessOptions().with_environment("ZARN_LOG=debug"));
    EXPECT_EQ(option_wins.err, "");
    const auto bad_environment =
        tool({"plan", "0", "1", "53"}, ProcessOptions().with_environment("ZARN_LOG=verbose"));
    // A stray setting warns and stops nothing.
    EXPECT_EQ(bad_environment.exit_status, 0);
    // A bad value in the option is an error with status 2, but in the environment it is only a
    // warning and diagnostics stay off. The plan itself is still printed.
    EXPECT_EQ(
        bad_environment.err,
        "zarn-exchange: warning: ZARN_LOG: \"verbose\" is not a level (off, error, warn, info, "
        "debug, trace); no diagnostics are shown\n");
    // A refused plan offers no event.
    const auto refused = tool({"--log", "trace", "plan", "0", "0", "53"});
    EXPECT_EQ(refused.err,
              "zarn-exchange: cannot plan 0->0 (53 words): sender and receiver are the same "
              "logical tile: DuplicateTile\n");
}

// Run in the caller's process, the tool leaves the diagnostic sink as it
// found it: a caller's own sink is back, and events stop reaching stderr.
TEST(ToolLog, AnInProcessRunPutsBackTheSinkItReplaced) {
    // A sink that can be told apart from the tool's by its level: it asks for Info, while the run
    // below asks for Debug.
    class KeepingSink : public diagnostics::Sink {
    public:
        [[nodiscard]] diagnostics::Level max_level() const noexcept override {
            return diagnostics::Level::Info;
        }
        void record(const diagnostics::Event& /*event*/) noexcept override {}
    };
    const auto own = std::make_shared<KeepingSink>();
    // Installs the sink for the length of the test, so other tests in this process do not see it.
    const diagnostics::ScopedSink installed(own);
    // argv entries are char pointers to writable text, which string literals are not, so the
    // arguments live in strings. Once their addresses have been taken, the vector and its strings
    // must stay unchanged until the run is over.
    std::vector<std::string> arguments{"zarn-exchange", "--log", "debug", "plan", "0", "1", "53"};
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    // argv ends with a null pointer, as main receives it. It is not counted in the argc passed
    // below, which is the number of strings.
    argv.push_back(nullptr);
    // Standard output and error on /dev/null for the run.
    const int saved_out = ::dup(STDOUT_FILENO);
    // Copies of the descriptors are the only way back to the real output once dup2 has replaced 1
    // and 2.
    const int saved_err = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    // Asserted before anything is redirected. Leaving the test after that point would keep the
    // output of the whole test program on /dev/null.
    ASSERT_GE(null, 0);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    const int status =
        zarn_exchange::tool::run_tool(static_cast<int>(arguments.size()), argv.data());
    ::dup2(saved_out, STDOUT_FILENO);
    ::dup2(saved_err, STDERR_FILENO);
    // The originals are back on 1 and 2 by now, so the two copies and the null device are no
    // longer needed. Closing them keeps the test from leaking descriptors, and the expectations
    // come later so that their messages can be seen.
    for (const int fd : {saved_out, saved_err, null}) {
        ::close(fd);
    }
    EXPECT_EQ(status, 0);
    // The same shared pointer must be installed, not merely some sink of that level. The level is
    // checked on its own, since a level left at Debug would let events through that this sink
    // never asked for.
    EXPECT_EQ(diagnostics::installed_sink(), own);
    EXPECT_EQ(diagnostics::max_level(), diagnostics::Level::Info);
}

// ---- batch ----

TEST(Batch, AnswersEveryRequestInOrderAndGoesOnAfterARefusal) {
    // The same topology the tool uses without --topology, so line_of gives the lines to expect.
    const Topology k410 = Topology::k410();
    const ScratchFile requests("# mixed\n0 1 53\n\n5 5 53\r\n 780\t0   1\n0 1472 53\n7 0 53");
    const auto result = tool({"batch", requests.path()});
    // A refusal does not stop the run: the request after the last refused one is still answered.
    // The status turns to 1 at the end, and standard error sums up the refusals in one message
    // that names the first.
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "zarn-exchange: batch: the planner refused 2 of 5 requests; the first: " +
                              requests.path() + ":4: 5->5 error=DuplicateTile\n");
    EXPECT_EQ(lines_of(result.out),
              (std::vector<std::string>{line_of(k410, 0, 1, 53), "5->5 error=DuplicateTile",
                                        line_of(k410, 780, 0, 1), "0->1472 error=Tile(1472)",
                                        line_of(k410, 7, 0, 53)}));
}

// Without a file name, and with "-", batch reads standard input. Both must give an answer per
// request and end with 0, since nothing was refused.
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
    // Having no answer to print is still a success, and no blank line or heading is printed
    // either.
    EXPECT_EQ(closed_stdin.out, "");
}

// Standard input can be read only once, so "-" may stand for the topology or for the requests.
// Leaving out the file name means "-", which is why the first argument list conflicts as well.
TEST(Batch, StandardInputHoldsEitherTheTopologyOrTheRequests) {
    const ScratchFile requests("0 1 53\n");
    const ScratchFile table("1440 0\n");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"batch", "--topology", "-"},
          std::vector<std::string>{"batch", "-", "--topology", "-"}}) {
        const auto both = tool(arguments, ProcessOptions().with_stdin(requests.path()));
        EXPECT_EQ(both.exit_status, 2);
        // The conflict is found before any answer is written.
        EXPECT_EQ(both.out, "");
        EXPECT_EQ(both.err,
                  "zarn-exchange: batch: standard input cannot hold both the topology "
                  "(--topology -) and the requests: give the requests as FILE, or the "
                  "topology as a file\n");
    }
    // With the requests in a file, the table may come from standard input. Its 1440 in first place
    // shows in the plan line, so the table was really used.
    const auto table_on_stdin = tool({"batch", requests.path(), "--topology", "-"},
                                     ProcessOptions().with_stdin(table.path()));
    EXPECT_EQ(table_on_stdin.exit_status, 0) << table_on_stdin.err;
    EXPECT_EQ(table_on_stdin.out,
              plan_line(0, 1440, 1, 0, {0x41800003, 0x7E800002, 0x43A00000}, RECEIVER_53) + "\n");
}

// A refused request gets an object in its place among the plans, so the third line of output still
// answers the third request.
TEST(Batch, JsonGivesOneParsableObjectPerRequest) {
    const ScratchFile requests("0 1 53\n5 5 53\n90 136 1\n");
    const auto result = tool({"batch", requests.path(), "--format", "json"});
    EXPECT_EQ(result.exit_status, 1);
    const auto lines = lines_of(result.out);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(Json::parse(lines[0])["sender"][1], "40a0008b");
    // A refusal carries the line number of its request, but no "file" field, because this run
    // reads a single input.
    EXPECT_EQ(
        Json::parse(lines[1]),
        Json::parse(
            R"({"line":2,"sender_logical":5,"receiver_logical":5,"count":53,"error":"DuplicateTile"})"));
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

// A file that is missing fails when it is opened. A directory gets past that and fails at the
// first read, so it needs a message of its own.
TEST(Batch, InputThatCannotBeReadIsNamed) {
    const auto missing = tool({"batch", "/nonexistent/requests"});
    EXPECT_EQ(missing.exit_status, 2);
    EXPECT_EQ(
        missing.err,
        "zarn-exchange: batch: cannot open /nonexistent/requests: No such file or directory\n");
    const auto directory = tool({"batch", "/"});
    EXPECT_EQ(directory.exit_status, 2);
    EXPECT_EQ(directory.err, "zarn-exchange: batch: cannot read /: Is a directory\n");
}

TEST(Batch, AGeneratedInputOfManyRequestsGivesTheLibrarysAnswerForEach) {
    const Topology k410 = Topology::k410();
    // A fixed seed makes each run of the test ask the same requests, so that a failure can be
    // repeated.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> tile(0, 1500);  // some beyond the layout
    // Starts at 0 and goes past 4148, so the counts fall outside the allowed range on both sides.
    std::uniform_int_distribution<std::uint32_t> count(0, 4200);
    constexpr int REQUESTS = 200000;
    std::string input;
    std::vector<std::string> expected;
    expected.reserve(REQUESTS);
    for (int i = 0; i < REQUESTS; ++i) {
        const auto sender = static_cast<std::uint16_t>(tile(random));
        // Two random tiles are rarely equal. Making every fiftieth request send to its own tile
        // gives 4000 cases that break that rule, whatever else is wrong with them.
        const auto receiver = static_cast<std::uint16_t>(i % 50 == 0 ? sender : tile(random));
        const std::uint32_t words = count(random);
        input += std::to_string(sender) + ' ' + std::to_string(receiver) + ' ' +
                 std::to_string(words) + '\n';
        // The expected line comes from the library in this process, refusals included, so the test
        // compares the tool's reading and printing with direct calls.
        expected.push_back(line_of(k410, sender, receiver, words));
    }
    const ScratchFile requests(input);
    const auto result = tool({"batch", requests.path()});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(result.err.starts_with("zarn-exchange: batch: the planner refused ")) << result.err;
    const auto lines = lines_of(result.out);
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // An assertion, not an expectation: once one line is off, the rest may be too, and 200000
        // messages would help nobody.
        ASSERT_EQ(lines[i], expected[i]) << "request " << i + 1;
    }
}

// ---- decode ----

TEST(Decode, WordsFromArgumentsAndFromStandardInput) {
    // Both sources below must give this text. The two spaces after the word separate the
    // hexadecimal from its meaning, and encode reads the same form back.
    const std::string expected =
        "41800003  opening\n"
        "40a0008b  delay cycles=139\n"
        "7e800001  send words=53 direction=1 base_word=0\n"
        "43a00000  closing\n";
    // Words are accepted as they are found in other texts: with or without 0x, in either case,
    // with a comma behind them. They are printed in lower case without a prefix.
    const auto from_arguments =
        tool({"decode", "41800003", "0x40A0008B", "7e800001,", "0X43a00000"});
    EXPECT_EQ(from_arguments.exit_status, 0) << from_arguments.err;
    EXPECT_EQ(from_arguments.out, expected);

    // A row copied from a plan line, as it stands.
    const ScratchFile row("[41800003, 40a0008b, 7e800001, 43a00000]\n# the rest is zero\n");
    const auto from_stdin = tool({"decode"}, ProcessOptions().with_stdin(row.path()));
    EXPECT_EQ(from_stdin.exit_status, 0) << from_stdin.err;
    EXPECT_EQ(from_stdin.out, expected);
}

// Decoding is done word by word: 43a00000 stands on the same line as the bad word and is still
// printed, but the 1 behind it is not reached. The column is that of the bad word: eight digits
// and a blank put "zz" at 10.
TEST(Decode, ABadWordOnStandardInputStopsAfterTheWordsBeforeIt) {
    const ScratchFile words("41800003\n43a00000 zz 1\n");
    const auto result = tool({"decode"}, ProcessOptions().with_stdin(words.path()));
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "41800003  opening\n43a00000  closing\n");
    EXPECT_EQ(result.err,
              "zarn-exchange: decode: <stdin>:2:10: \"zz\" is not a hexadecimal word (1 to 8 hex "
              "digits, 0x optional)\n");
}

// ---- answers while the input is still open ----

// A program that drives the tool as a co-process writes a request, waits for
// its answer, and only then writes the next: each answer must come out as
// soon as its line is read, not when the input ends.
struct CoProcessCase {
    // Becomes the name of the test, so it holds only letters, digits and underscores.
    std::string name;
    std::vector<std::string> arguments;
    std::vector<std::string> lines;             // written one at a time
    // One entry for each entry of lines. A line may give several answers, such as one for each
    // word in decode.
    std::vector<std::size_t> answers_per_line;  // lines of output each one gives
    int status;
    friend std::ostream& operator<<(std::ostream& out, const CoProcessCase& c) {
        return out << c.name;
    }
};

// Talks to a running tool through pipes, one input line at a time.
class ToolCoProcess : public ::testing::TestWithParam<CoProcessCase> {};

TEST_P(ToolCoProcess, AnswersEachLineBeforeTheNextIsWritten) {
    const CoProcessCase& run = GetParam();
    // The answers expected, in order: those of the whole input given at once.
    std::string whole_input;
    // The lines carry their own line feeds, so joining them gives the same bytes that the child
    // receives piece by piece.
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
    // Checks the case itself first: if the counts do not add up to the real number of answers, the
    // loops below would wait for a line that never comes or leave one unread.
    ASSERT_EQ(answers.size(), answered) << whole.out;

    // Far longer than an answer takes; the wait only ends a test that would
    // otherwise wait for ever.
    constexpr std::chrono::seconds ANSWER_WAIT{10};
    testing::CoProcess child(testing::TOOL, run.arguments);
    // Runs through all answers across the input lines, while k counts within one line.
    std::size_t next = 0;
    for (std::size_t i = 0; i < run.lines.size(); ++i) {
        child.send(run.lines[i]);
        for (std::size_t k = 0; k < run.answers_per_line[i]; ++k) {
            const auto answer = child.read_line(ANSWER_WAIT);
            // The input is still open at this point, so an answer held back in a buffer until the
            // input ends would show up as a missing line. The test stops there, as later answers
            // would be out of step.
            ASSERT_TRUE(answer) << "no answer to line " << i + 1 << " while the input was open";
            EXPECT_EQ(*answer, answers[next++]);
        }
    }
    // All answers have been read, so nothing may be left on standard output. Status and standard
    // error must match those of the run with the whole input.
    const auto end = child.finish();
    EXPECT_EQ(end.out, "");
    EXPECT_EQ(end.exit_status, run.status);
    EXPECT_EQ(end.err, whole.err);
}

// In batch_text the middle request, 9 9, is refused: it must still be answered at once, and the
// run ends with 1. decode_plan_line pastes a full plan line, which gives two headings and 2 x 9
// words, 20 lines, before the next word is written.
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

// ---- round trips: decode's output back through decode and encode ----

// Words of every format, each operand at both ends of its range, and words
// of no format.
std::vector<std::uint32_t> words_of_every_format() {
    std::vector<std::uint32_t> words{0x00000000, 0xFFFFFFFF, 0x12345678};
    // Takes the formats from the library's own table, so a format added there is tested without a
    // change here.
    for (const WordLayout& layout : WORD_LAYOUTS) {
        words.push_back(layout.fixed_bits);
        // Every operand bit set gives the largest value of each operand, and the fixed bits alone
        // the smallest. For a layout without operand bits the two words are the same, which does
        // no harm.
        words.push_back(layout.fixed_bits | layout.operand_mask());
    }
    return words;
}

// decode prints a word with its meaning and encode must make the same word from it, so nothing may
// be lost in the text. It is done by whole lines on standard input and then by arguments.
TEST(RoundTrip, DecodeThenEncodeGivesBackEveryWord) {
    std::vector<std::string> arguments{"decode"};
    std::string expected;
    for (const std::uint32_t word : words_of_every_format()) {
        char text[16];
        std::snprintf(text, sizeof text, "%08x", word);
        arguments.emplace_back(text);
        // What encode must print: the bare word in lower case, one to a line.
        expected += std::string(text) + "\n";
    }
    const auto decoded = tool(arguments);
    ASSERT_EQ(decoded.exit_status, 0) << decoded.err;
    const ScratchFile lines(decoded.out);
    // Whole output lines on standard input, and each line as an argument.
    const auto from_stdin = tool({"encode"}, ProcessOptions().with_stdin(lines.path()));
    EXPECT_EQ(from_stdin.exit_status, 0) << from_stdin.err;
    EXPECT_EQ(from_stdin.out, expected);
    std::vector<std::string> encode_arguments{"encode"};
    for (const std::string& line : lines_of(decoded.out)) {
        // Drops eight hex digits and two spaces, so encode must build the word from the mnemonic
        // and its fields alone, with no hexadecimal to lean on. A data word has no fields that
        // could give its value, so its whole line is passed.
        encode_arguments.push_back(line.substr(10));  // the mnemonic alone, but for data
        if (encode_arguments.back() == "data") {
            encode_arguments.back() = line;
        }
    }
    const auto from_arguments = tool(encode_arguments);
    EXPECT_EQ(from_arguments.exit_status, 0) << from_arguments.err;
    EXPECT_EQ(from_arguments.out, expected);
}

// The tool's own output read back as it stands: the text plan line, a
// copied row, and the rows of the JSON form.
TEST(RoundTrip, DecodeReadsThePlanInEveryFormTheToolPrintsIt) {
    const Topology k410 = Topology::k410();
    const Plan plan = *k410.point_to_point(780, 0, 1);
    // The decoded text expected, built with the library: a heading for each row, then its nine
    // words. The checks below cut the parts they need out of it.
    std::string rows;
    for (const auto& [name, row] :
         {std::pair{"sender", plan.sender}, std::pair{"receiver", plan.receiver}}) {
        rows += "# " + std::string(name) + " row of 780(1440)->0(0)\n";
        for (const std::uint32_t word : row) {
            rows += std::string(format_decoded_word(decode_word(word)).view()) + "\n";
        }
    }
    const ScratchFile line(line_of(k410, 780, 0, 1) + "\n");
    const auto from_line = tool({"decode"}, ProcessOptions().with_stdin(line.path()));
    EXPECT_EQ(from_line.exit_status, 0) << from_line.err;
    EXPECT_EQ(from_line.out, rows);

    // The part of a plan line from "receiver=" to its end, as someone would copy it.
    const std::string copied =
        line_of(k410, 780, 0, 1).substr(line_of(k410, 780, 0, 1).find("receiver="));
    const auto from_copy = tool({"decode", copied});
    EXPECT_EQ(from_copy.exit_status, 0) << from_copy.err;
    const std::string receiver_rows = rows.substr(rows.find("# receiver"));
    // The row's name was copied but the transfer before it was not, so the heading is only "#
    // receiver row". The words below it are the same.
    EXPECT_EQ(from_copy.out, "# receiver row" + receiver_rows.substr(receiver_rows.find('\n')));

    const Json object = Json::parse(tool({"plan", "780", "0", "1", "--format", "json"}).out);
    const auto from_json = tool({"decode", object["sender"].dump()});
    EXPECT_EQ(from_json.exit_status, 0) << from_json.err;
    // A JSON array says nothing of which row it is, so no heading is printed. The expected text
    // starts behind the first heading and ends where the second begins.
    EXPECT_EQ(from_json.out,
              rows.substr(rows.find('\n') + 1, rows.find("# receiver") - rows.find('\n') - 1));

    // And back to the words, headings and all.
    const ScratchFile decoded(from_line.out);
    // The headings start with "#", so encode passes over them as comments and prints only the 18
    // words, sender row first.
    const auto encoded = tool({"encode"}, ProcessOptions().with_stdin(decoded.path()));
    EXPECT_EQ(encoded.exit_status, 0) << encoded.err;
    std::string words;
    for (const Row* row : {&plan.sender, &plan.receiver}) {
        for (const std::uint32_t word : *row) {
            char text[16];
            std::snprintf(text, sizeof text, "%08x\n", word);
            words += text;
        }
    }
    EXPECT_EQ(encoded.out, words);
}

// One line given to encode as a single argument, and the complaint it must draw.
struct BadMnemonic {
    std::string line;
    std::string message;  // after "zarn-exchange: encode: argument 1: "
    friend std::ostream& operator<<(std::ostream& out, const BadMnemonic& c) {
        return out << c.line;
    }
};

// Covers spelling, field names, ranges and words that contradict their mnemonic.
class EncodeRefuses : public ::testing::TestWithParam<BadMnemonic> {};

// The comparison covers the whole message, unlike the one for bad arguments, so no usage text may
// follow it.
TEST_P(EncodeRefuses, NamingTheMnemonicOrFieldWithStatus2) {
    const auto result = tool({"encode", GetParam().line});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "zarn-exchange: encode: argument 1: " + GetParam().message + "\n");
}

// The limits come from the fields: send takes 1 to 64 words, so 0 is refused, and 4097 is one
// above what send_off takes. A line with both a word and a mnemonic must agree with itself:
// 40a000bc holds 188 cycles, so it is not "delay cycles=189". A bare word is refused, because
// encode has nothing to check it against.
INSTANTIATE_TEST_SUITE_P(
    Refused, EncodeRefuses,
    ::testing::Values(
        BadMnemonic{
            "delai cycles=1",
            "\"delai\" is not a mnemonic; did you mean \"delay\"? (run 'zarn-exchange help encode' for the list)"},
        BadMnemonic{"delay cyles=1",
                    "delay has no field \"cyles\"; did you mean \"cycles\"? (its fields: cycles=)"},
        BadMnemonic{"delay cycles=524288",
                    "cycles=524288 does not fit: delay's cycles is 0 to 524287"},
        BadMnemonic{"send words=0 direction=1 base_word=0",
                    "words=0 does not fit: send's words is 1 to 64"},
        BadMnemonic{"send_off words=4097 direction=1 base_word=0",
                    "words=4097 does not fit: send_off's words is 1 to 4096"},
        BadMnemonic{"delay_pic a=1 b=0", "delay_pic needs c= as well"},
        BadMnemonic{"delay cycles=1 cycles=2", "cycles= is given twice"},
        BadMnemonic{"delay cycles=x", "cycles=\"x\" is not a decimal number from 0 to 524287"},
        BadMnemonic{"opening a=1", "opening has no fields, but was given \"a=1\""},
        BadMnemonic{"data", "a data word is given by its hexadecimal: HEX data"},
        BadMnemonic{"41800003  data", "41800003 is not data: it is a opening word"},
        BadMnemonic{"40a000bc  delay cycles=189",
                    "the word 40a000bc is not delay cycles=189, which is 40a000bd"},
        BadMnemonic{
            "40a000bd",
            "the word 40a000bd needs its mnemonic after it (as decode writes it: 40a000bd  delay ...)"}),
    [](const auto& case_info) { return "case_" + std::to_string(case_info.index); });

// ---- where ----

TEST(Where, GivesTheLogicalTileOfEveryPhysicalTileTheTopologyPlaces) {
    const Topology k410 = Topology::k410();
    std::vector<std::string> arguments{"where", "--format", "json"};
    // Asks for all tiles of the exchange in a single call, so the n-th line of output belongs to
    // physical tile n.
    for (std::uint32_t physical = 0; physical < EXCHANGE_TILES; ++physical) {
        arguments.push_back(std::to_string(physical));
    }
    const auto result = tool(arguments);
    // One tile without a logical tile is enough for status 1, but the others are still answered.
    EXPECT_EQ(result.exit_status, 1);  // K410 leaves tiles of the exchange empty
    const auto lines = lines_of(result.out);
    ASSERT_EQ(lines.size(), EXCHANGE_TILES);
    std::size_t unplaced = 0;
    for (std::uint16_t physical = 0; physical < EXCHANGE_TILES; ++physical) {
        const Json object = Json::parse(lines[physical]);
        EXPECT_EQ(object["physical"], physical);
        // A layout row has 64 positions, so physical 1412 is row 22, position 4.
        EXPECT_EQ(object["row"], physical / 64);
        EXPECT_EQ(object["position"], physical % 64);
        if (const auto logical = k410.logical(physical)) {
            // Zero is a real logical tile, so an empty place must be null and not 0; the two
            // branches keep them apart.
            ASSERT_EQ(object["logical"], *logical) << "physical " << physical;
        } else {
            ASSERT_TRUE(object["logical"].is_null()) << "physical " << physical;
            ++unplaced;
        }
    }
    // The exchange reaches physical tiles 0 to 2047 and K410 fills 1472 of them, which leaves 576
    // without a logical tile.
    EXPECT_EQ(unplaced, EXCHANGE_TILES - K410_TILES);
    EXPECT_EQ(lines_of(result.err).size(), unplaced);  // one message for each
}

// The table puts logical 0 on physical 7 and logical 1 on physical 3. Tile 5 is in reach but
// unused, and 4000 is out of reach; each has a message of its own, and the tile that was found is
// still printed.
TEST(Where, UsesTheTopologyGivenAndNamesATileBeyondTheReach) {
    const ScratchFile file("7 3\n");
    const auto result = tool({"where", "3", "5", "4000", "--topology", file.path()});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "physical 3: logical 1, row 0, position 3\n");
    EXPECT_EQ(result.err, "zarn-exchange: where: physical tile 5 holds no logical tile of the " +
                              file.path() +
                              " topology\nzarn-exchange: where: physical tile 4000 "
                              "is beyond the exchange's reach (physical tiles 0 to 2047), so no "
                              "logical tile is placed on it\n");
}

// ---- batch over several files ----

TEST(Batch, JsonNamesTheLineAndFileOfEachRequestAcrossCommentsAndFiles) {
    const ScratchFile first("\xEF\xBB\xBF# header\n0 1 53\n\n5 5 53 # to itself\n");
    const ScratchFile second("1 0 53\n");
    const ScratchFile requests("2 3 4\n");
    // The "-" takes its turn between the two files, so the inputs are read in the order given.
    const auto result = tool({"batch", first.path(), "-", second.path(), "--format", "json"},
                             ProcessOptions().with_stdin(requests.path()));
    EXPECT_EQ(result.exit_status, 1);
    const auto lines = lines_of(result.out);
    ASSERT_EQ(lines.size(), 4U);
    // Line numbers start again at 1 with each input, which is why every object needs the file
    // beside the line. Standard input goes by the name <stdin>.
    const std::vector<std::pair<std::string, int>> sources{
        {first.path(), 2}, {first.path(), 4}, {"<stdin>", 1}, {second.path(), 1}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Json object = Json::parse(lines[i]);
        EXPECT_EQ(object["file"], sources[i].first) << lines[i];
        EXPECT_EQ(object["line"], sources[i].second) << lines[i];
    }
    // The summary counts over all inputs together, and names the first refusal by its own file and
    // line.
    EXPECT_EQ(result.err, "zarn-exchange: batch: the planner refused 1 of 4 requests; the first: " +
                              first.path() + ":4: 5->5 error=DuplicateTile\n");
    // The text form stays as it is, a line per request.
    const auto text = tool({"batch", first.path(), second.path()});
    EXPECT_EQ(lines_of(text.out).size(), 3U);
}

// A file name is bytes: JSON must escape quotes, backslashes and control
// bytes, and replace what is not UTF-8, or a strict reader refuses the line;
// a lenient one would take a bare control byte, so the escaped text itself is
// checked. The message naming the same file shows it escaped in its own way.
TEST(Batch, JsonKeepsAnyFileNameWellFormed) {
    const ScratchFile plain("0 1 53\n9 9 53\n");
    // Holds one example of each kind: characters that are special in markup or JSON, two control
    // bytes, DEL, a valid two-byte UTF-8 character and a byte that is not valid in UTF-8.
    const std::string odd_name = plain.path() + "&<>'\"\\\x01\x1f\x7f\xc3\xa9\xff";
    ASSERT_EQ(std::rename(plain.path().c_str(), odd_name.c_str()), 0);
    // With a second input the objects carry the "file" field, which this test is about.
    const ScratchFile second("1 0 53\n");
    const auto result = tool({"batch", odd_name, second.path(), "--format", "json"});
    // Renamed back before the first assertion, so that the scratch file is removed even when the
    // test fails.
    std::rename(odd_name.c_str(), plain.path().c_str());
    EXPECT_EQ(result.exit_status, 1);
    const auto lines = lines_of(result.out);
    ASSERT_EQ(lines.size(), 3U);
    const std::string escaped =
        "{\"file\":\"" + plain.path() + "&<>'\\\"\\\\\\u0001\\u001f\x7f\xc3\xa9\\ufffd\",\"line\":";
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(lines[i].starts_with(escaped)) << lines[i];
        Json object;
        ASSERT_NO_THROW(object = Json::parse(lines[i])) << lines[i];
        // After parsing, the name is the given one but for its last byte, which has become the
        // three bytes of U+FFFD. That byte cannot be recovered from the JSON.
        EXPECT_EQ(object["file"], plain.path() + "&<>'\"\\\x01\x1f\x7f\xc3\xa9\xef\xbf\xbd");
    }
    // The message writes bytes as \x01, \x1f, \x7f and \xff and doubles the backslash. Here DEL is
    // escaped and the invalid byte keeps its value, so the real file can still be found.
    EXPECT_EQ(result.err, "zarn-exchange: batch: the planner refused 1 of 3 requests; the first: " +
                              plain.path() + "&<>'\"\\\\\\x01\\x1f\\x7f\xc3\xa9\\xff:2: 9->9 " +
                              "error=DuplicateTile\n");
}

// Both bad lines are reported where they occur and the request between them is answered. Status 2
// at the end tells that something was skipped. For "0 1" the position is column 4, just behind the
// line's end, where the third number should have come.
TEST(Batch, KeepGoingReportsEachMalformedLineAndEndsWithStatus2) {
    const Topology k410 = Topology::k410();
    const ScratchFile requests("0 1 53\n0 1\n1 0 53\nx 1 2\n");
    const auto result = tool({"batch", requests.path(), "--keep-going"});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(lines_of(result.out),
              (std::vector<std::string>{line_of(k410, 0, 1, 53), line_of(k410, 1, 0, 53)}));
    EXPECT_EQ(result.err,
              "zarn-exchange: batch: " + requests.path() +
                  ":2:4: expected SENDER RECEIVER COUNT, found 2 numbers\n  line 2: 0 1\n"
                  "zarn-exchange: batch: " +
                  requests.path() +
                  ":4:1: SENDER \"x\" is not a decimal number from 0 to 65535\n  line 4: x 1 2\n"
                  "zarn-exchange: batch: skipped 2 malformed lines or files\n");
}

// ---- map ----

// The cells of a text map: cells[row - first_row][position].
std::vector<std::vector<std::string>> grid_of(const std::string& text, std::size_t first_row = 0) {
    std::vector<std::vector<std::string>> grid;
    // Everything above the "row/pos" heading, such as the title and the notes, is skipped; from
    // there on each line has to be a row of the grid.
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
        // The rows must be numbered without a gap from first_row. The check comes before the new
        // row is added, while grid.size() is still this row's index.
        EXPECT_EQ(heading, std::to_string(first_row + grid.size()));
        grid.emplace_back();
        // Cells are split at blanks, so the column widths do not matter, but an empty position
        // must be printed as some mark or the cells after it would move up.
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
    EXPECT_EQ(lines[0],
              "sender delay of 53-word transfers from logical tile 90 (physical 1), K410 topology");
    EXPECT_NE(result.out.find("\nx: the planner refuses: DuplicateTile (1 tile)\n"),
              std::string::npos);
    const auto grid = grid_of(result.out);
    // K410's 1472 tiles fill exactly 23 rows of 64, so each position holds a tile and none is
    // marked as empty.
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
            // Recomputes each cell from the physical tiles. Logical 90 lies on physical 1, which
            // is the sender here. Its own cell holds "x" and is left out.
            ASSERT_EQ(grid[physical / 64][physical % 64],
                      std::to_string(route_timing(1, physical).sender_delay))
                << "logical " << logical;
        }
    }
}

// The number of a tile does not depend on a transfer, so even the cell of tile 0 itself shows 0
// and not "x".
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

TEST(MapText, ATopologyDrawsTheRowsItUsesAndSaysWhichPositionsAreEmpty) {
    const ScratchFile file("64 66 2000\n");  // rows 1 and 31
    const auto result =
        tool({"map", "--to", "0", "--metric", "mux-time", "--topology", file.path()});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    // Rows 1 to 31 have 31 x 64 = 1984 positions, and three of them hold tiles.
    EXPECT_NE(result.out.find(".: no logical tile at this position (1981 positions)"),
              std::string::npos);
    // Row 0 holds no tile and is not drawn, so grid[0] is row 1. The rows between 1 and 31 are
    // drawn although they are empty.
    const auto grid = grid_of(result.out, 1);
    ASSERT_EQ(grid.size(), 31U);
    EXPECT_EQ(grid[0][0], "x");
    // With --to the chosen tile receives, so physical 64 is the second argument, and the tile in
    // the cell is the sender.
    EXPECT_EQ(grid[0][2], std::to_string(time_to_mux(66, 64)));
    EXPECT_EQ(grid[0][1], ".");
    EXPECT_EQ(grid[30][2000 % 64], std::to_string(time_to_mux(2000, 64)));
}

TEST(MapText, DrawsATileAtTheGridsLastPosition) {
    const ScratchFile file("64 2047\n");
    const auto result = tool({"map", "--metric", "logical", "--topology", file.path()});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto grid = grid_of(result.out, 1);
    ASSERT_EQ(grid.size(), 31U);
    // Physical 2047 is row 31, position 63. The drawing starts at row 1, so that is grid[30][63],
    // and it holds logical 1, the second entry of the table.
    EXPECT_EQ(grid[30][63], "1");
}

// A table given directly is not checked, as the tool's topology files are:
// logical 2 lies at the first physical tile past the grid, next to logical 1
// at its last position, and logical 0 and 3 share a position. The map draws
// what lies within its grid and the lowest logical tile of a shared position,
// and says so.
TEST(MapModel, DrawsNothingPastTheGridAndTheLowestOfTilesSharingAPosition) {
    // The entries belong to logical 0 to 4, so logical 0 and 3 meet on physical 5, and logical 4
    // lies on 64.
    const Topology direct({5, 2047, 2048, 5, 64});
    for (const tool::MapMetric metric : {tool::MapMetric::Logical, tool::MapMetric::Physical}) {
        SCOPED_TRACE(tool::metric_name(metric));
        // Called in process, as a table like this would be refused when given as a file. The two
        // metrics are properties of a tile, so no origin is needed.
        const auto map = tool::build_map(direct, metric, std::nullopt, "direct");
        ASSERT_TRUE(map);
        const std::string text =
            testing::written_by([&map](tool::Output& out) { tool::write_map_text(out, *map); });
        const auto grid = grid_of(text);
        // Tiles 5 and 2047 are in the first and the last row, so all 32 rows are drawn, and 2048
        // must not add a 33rd.
        ASSERT_EQ(grid.size(), 32U) << text;
        const bool logical = metric == tool::MapMetric::Logical;
        for (std::size_t row = 0; row < grid.size(); ++row) {
            ASSERT_EQ(grid[row].size(), 64U) << "row " << row;
            for (std::size_t position = 0; position < 64; ++position) {
                const std::size_t physical = row * 64 + position;
                // Four tiles of the table lie within the grid but fill only three cells, since two
                // share physical 5; the remaining cells must be empty.
                const std::string expected = physical == 5      ? (logical ? "0" : "5")
                                             : physical == 64   ? (logical ? "4" : "64")
                                             : physical == 2047 ? (logical ? "1" : "2047")
                                                                : ".";
                EXPECT_EQ(grid[row][position], expected) << "physical " << physical;
            }
        }
        EXPECT_NE(text.find("\n1 position holds more than one logical tile; the lowest is shown\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\n1 logical tile lies beyond the exchange's reach (physical tiles 0 "
                            "to 2047) and is not drawn\n"),
                  std::string::npos)
            << text;
    }
}

// The options and the part of the layout they should select: the first row and position, and how
// many of each.
struct MapWindow {
    std::vector<std::string> arguments;
    std::size_t first_row;
    std::size_t rows;
    std::size_t first_position;
    std::size_t positions;
};

// Tries each window with the logical metric, which has a different number in every cell, so a
// window moved by one is noticed.
class MapTextWindow : public ::testing::TestWithParam<MapWindow> {};

TEST_P(MapTextWindow, DrawsOnlyTheRowsAndPositionsChosen) {
    std::vector<std::string> arguments{"map", "--metric", "logical"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const auto result = tool(arguments);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto grid = grid_of(result.out, GetParam().first_row);
    ASSERT_EQ(grid.size(), GetParam().rows);
    for (std::size_t row = 0; row < grid.size(); ++row) {
        ASSERT_EQ(grid[row].size(), GetParam().positions);
        for (std::size_t position = 0; position < grid[row].size(); ++position) {
            // Turns a place in the window back into a physical tile. With --rows 22 --positions
            // 60..63 the first cell is 22 x 64 + 60 = 1468.
            const auto physical = static_cast<std::uint16_t>((GetParam().first_row + row) * 64 +
                                                             GetParam().first_position + position);
            EXPECT_EQ(grid[row][position], std::to_string(*Topology::k410().logical(physical)));
        }
    }
}

// The first case sets no window and must give the whole layout. The others choose rows only, a
// single row with a range of positions, and a single position, with the options in either order.
INSTANTIATE_TEST_SUITE_P(
    Windows, MapTextWindow,
    ::testing::Values(MapWindow{{}, 0, 23, 0, 64}, MapWindow{{"--rows", "2..4"}, 2, 3, 0, 64},
                      MapWindow{{"--rows", "22", "--positions", "60..63"}, 22, 1, 60, 4},
                      MapWindow{{"--positions", "0..0", "--rows", "0..1"}, 0, 2, 0, 1}));

// Both data forms list the tiles in logical order, one line each, without regard to the layout.
// The values are checked against the library's explanation of the same transfer.
TEST(MapData, JsonAndCsvGiveEveryLogicalTileTheLibrarysValue) {
    const Topology k410 = Topology::k410();
    const auto json = tool({"map", "--from", "90", "--format", "json", "--metric", "mux-time"});
    ASSERT_EQ(json.exit_status, 0) << json.err;
    const auto csv = tool({"map", "--from", "90", "--format", "csv", "--metric", "mux-time"});
    ASSERT_EQ(csv.exit_status, 0) << csv.err;
    const auto objects = lines_of(json.out);
    const auto rows = lines_of(csv.out);
    ASSERT_EQ(objects.size(), K410_TILES);
    // The CSV has a heading line on top, so the row of a logical tile is one further down than its
    // JSON object.
    ASSERT_EQ(rows.size(), K410_TILES + 1U);
    EXPECT_EQ(rows[0], "logical,physical,row,position,mux_time,error");
    for (std::uint16_t logical = 0; logical < K410_TILES; ++logical) {
        const Json object = Json::parse(objects[logical]);
        const std::uint16_t physical = *k410.physical(logical);
        const std::string place = std::to_string(logical) + "," + std::to_string(physical) + "," +
                                  std::to_string(physical / 64) + "," +
                                  std::to_string(physical % 64);
        EXPECT_EQ(object["logical"], logical);
        EXPECT_EQ(object["physical"], physical);
        const PlanExplanation transfer = k410.explain(90, logical, 53);
        if (transfer.plan) {
            ASSERT_EQ(object["mux_time"], transfer.timing->mux_time) << logical;
            // A planned transfer leaves the last column, error, empty, hence the comma at the end.
            // A refused one leaves the value empty and fills error, so the number of columns is
            // the same. That is the case for tile 90 itself.
            ASSERT_EQ(rows[logical + 1U],
                      place + "," + std::to_string(transfer.timing->mux_time) + ",");
        } else {
            ASSERT_EQ(object["error"], to_string(transfer.plan.error())) << logical;
            ASSERT_EQ(rows[logical + 1U], place + ",," + to_string(transfer.plan.error()));
        }
    }
}

// A refusal for one cell is drawn in the map, but an unknown origin or a bad count would refuse
// all cells alike. The tool then says so once, ends with status 1 and draws nothing.
TEST(Map, AnOriginOrCountThePlannerRefusesForEveryCellIsAnError) {
    const auto beyond = tool({"map", "--from", "5000"});
    EXPECT_EQ(beyond.exit_status, 1);
    EXPECT_EQ(beyond.out, "");
    EXPECT_EQ(beyond.err,
              "zarn-exchange: map: cannot plan transfers from 5000 (53 words): logical "
              "tile 5000 is not in the topology (logical 0 to 1471): Tile(5000)\n");
    const auto no_words = tool({"map", "--to", "3", "--count", "0"});
    EXPECT_EQ(no_words.exit_status, 1);
    EXPECT_EQ(no_words.err,
              "zarn-exchange: map: cannot plan transfers to 3 (0 words): count 0 is "
              "outside 1 to 4148: Count(0)\n");
}

// ---- output that cannot be written ----

struct OutputCase {
    // A command that writes something to standard output when it can.
    std::vector<std::string> arguments;
    std::string input = "0 1 53\n";  // standard input
    friend std::ostream& operator<<(std::ostream& out, const OutputCase& c) {
        for (const auto& argument : c.arguments) {
            out << argument << ' ';
        }
        return out;
    }
};

// Runs each command with standard output in a state where writing fails, and once with it captured
// for comparison.
class ToolWriteFailure : public ::testing::TestWithParam<OutputCase> {
protected:
    static testing::ProcessResult run(Stdout mode) {
        // Commands that do not read standard input get the file as well; it must exist until the
        // tool has ended.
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
    // The message must be the only one. The summary of refusals or the complaint about a bad line
    // that the same run would otherwise give is not printed.
    EXPECT_EQ(result.err, "zarn-exchange: cannot write output: No space left on device\n");
}

TEST_P(ToolWriteFailure, AReaderThatWentAwayEndsItQuietlyWithStatus141) {
    const auto result = run(Stdout::BrokenPipe);
    // 141 is 128 + 13, the status a shell reports for a program ended by SIGPIPE. The signal of 0
    // below shows that the tool was not killed but chose this status and exited by itself.
    EXPECT_EQ(result.exit_status, 141);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.err, "");
}

// Output with nowhere to go is a failure to say, not a success: descriptor 1
// is held (so that no file opened later becomes standard output), but every
// write to it fails.
TEST_P(ToolWriteFailure, StartedWithStdoutClosedGivesStatus3AndSaysSo) {
    const auto read = run(Stdout::Captured);
    // Proves first that this command writes something; one without output could end well with
    // standard output closed, and the check below would mean nothing.
    ASSERT_FALSE(read.out.empty());
    const auto closed = run(Stdout::Closed);
    EXPECT_EQ(closed.exit_status, 3);
    EXPECT_EQ(closed.err, "zarn-exchange: cannot write output: standard output is closed\n");
}

// Includes help and version texts, since they go through the same failure. Small outputs matter as
// much as the large map: they may sit in a buffer until the end, so a failure there is seen only
// if the last flush is checked too.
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
                      OutputCase{{"map", "--to", "5", "--metric", "logical"}},
                      OutputCase{{"--version"}}, OutputCase{{"batch", "--help"}},
                      OutputCase{{"encode", "delay cycles=189"}}, OutputCase{{"where", "0", "1"}},
                      OutputCase{{"map", "--from", "0", "--format", "json"}},
                      OutputCase{{"help", "map"}}),
    [](const auto& case_info) { return "case_" + std::to_string(case_info.index); });

}  // namespace
}  // namespace zarn_exchange
