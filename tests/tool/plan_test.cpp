// zarn-exchange plan, run as a process: the plan line, its JSON, its
// explanation at the edges of each rule, and its refusals.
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

#include "render/explanation.hpp"
#include "text/output_buffer.hpp"
#include "tool.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange {
namespace {

using testing::line_of;
using testing::lines_of;
using testing::plan_line;
using testing::RECEIVER_53;
using testing::ScratchFile;
using testing::tool;
using Json = nlohmann::json;

// One request and the exact line it must print. Arguments start with the subcommand, so items 1 to
// 3 are the sender, the receiver and the count, which the printer below reads by index; a case
// therefore needs at least four arguments. GoogleTest calls that printer to name the parameter in
// a failure report.
struct PlanCase {
    std::vector<std::string> arguments;
    std::string line;
    friend std::ostream& operator<<(std::ostream& out, const PlanCase& c) {
        return out << c.arguments[1] << "->" << c.arguments[2] << ", " << c.arguments[3];
    }
};

// The parameter is a whole command line rather than three numbers, so a case can also vary the
// spelling of its numbers or add options.
class PlanText : public ::testing::TestWithParam<PlanCase> {};

// The exact comparison covers the final newline as well as the words, and standard error must stay
// empty, so a stray warning fails the case even when the plan itself is right.
TEST_P(PlanText, PrintsThePlanLine) {
    const auto result = tool(GetParam().arguments);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, GetParam().line + "\n");
    EXPECT_EQ(result.err, "");
}

// The cases cover the shapes a row can take. 780->0 has no start delay word, while 780->1 has one
// of 0 cycles (40A00000) and, for one word, a trailing delay of 4 - 0 - 1 = 3 (40A00003). A count
// of 4148 is split into 64 words in the send word and 4084 in the send-off word. The last case
// shows that leading zeros do not mean octal: 053 plans 53 words, not 43.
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

// 65 words is one more than the send word takes here, so the sender row holds both a send word
// (7fe00002, 64 words) and a send-off word (70000002, 1 word). Both rows are padded with zero
// words to nine entries. Comparing parsed objects ignores the order of the fields, since
// nlohmann::json keeps its keys sorted; that is why the raw text is checked as well.
TEST(PlanJson, HoldsTheRequestTilesTimingAndBothRows) {
    const auto result = tool({"plan", "780", "0", "65", "--format", "json"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    // Counting lines before parsing pins the object to a single line, which the parser would not
    // notice: it skips line breaks between tokens.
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

// A one-word transfer takes the schedule for 1 to 51 words, whose operands depend on the count.
// Physical 1412 is row 22, position 4 (22 x 64 + 4), so the receiver phase is 2 x 22 = 44 and the
// delay_pic operand is 44 + 51 - 1 = 94. The trailing delay is 4 - 189 - 1 = -186, which is
// negative, so the sender row has no word for it.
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
    // The displacement is worked out from the physical tiles 1 and 1412, not from the logical
    // numbers 90 and 136 of the request.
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
    EXPECT_EQ(plan["receiver_decoded"][3],
              Json::parse(R"({"word":"64000640","format":"delay_xpic","a":0,"b":0,"c":1600,
                              "role":"schedule","rules":{"a":"count - 1","c":"1600"}})"));
    EXPECT_EQ(plan["receiver_decoded"][4],
              Json::parse(R"({"word":"62f00000","format":"delay_pic","a":94,"b":0,"c":0,
                              "role":"schedule","rules":{"a":"receiver phase + 51 - count"}})"));
    // Entry 8 is the last of the nine words. Padding is decoded too, and its role tells it apart
    // from a data word that belongs to the program.
    EXPECT_EQ(plan["receiver_decoded"][8],
              Json::parse(R"({"word":"00000000","format":"data","role":"unused"})"));
}

// The rows of a text explanation: index, decoded word and the note after it,
// which all start in one column.
struct ExplainedWord {
    std::string index;
    std::string decoded;
    std::string note;
    // Memberwise equality lets a test compare a whole vector of rows at once, and the printer
    // below separates the three parts with bars, so a failure shows where the line was split.
    friend bool operator==(const ExplainedWord&, const ExplainedWord&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ExplainedWord& w) {
        return out << w.index << " | " << w.decoded << " | " << w.note;
    }
};

// Picks the word rows out of a whole explanation and splits each at its runs of two spaces. Sender
// and receiver rows land in one vector, sender first as they are printed, with the index starting
// again at 0 for the receiver. The column where the notes start is handed back through
// note_column, which stays 0 if no row has a note.
std::vector<ExplainedWord> explained_words(const std::vector<std::string>& lines,
                                           std::size_t& note_column) {
    std::vector<ExplainedWord> words;
    note_column = 0;
    for (const std::string& line : lines) {
        // A word row has exactly four spaces before its index. Fact lines have two, and a line
        // such as "       words 4 to 8 are 0" has seven, so its fifth character is a space and it
        // is skipped. The length is tested before line[4] is read.
        if (!line.starts_with("    ") || line.size() < 6 || line[4] == ' ') {
            continue;
        }
        // For "    0  41800003  opening" the index ends at column 5, so decoded_at is 7 and the
        // index is 7 - 6 = 1 character long. The word and its format name are also parted by two
        // spaces; the search for the note therefore starts 10 characters on, past the eight hex
        // digits and that gap.
        const std::size_t decoded_at = line.find("  ", 4) + 2;
        const std::size_t gap = line.find("  ", decoded_at + 10);
        // The row is first taken as having no note, with the rest of the line as its decoded part.
        // It is cut shorter below if a further gap is found.
        ExplainedWord word{line.substr(4, decoded_at - 6), line.substr(decoded_at), ""};
        if (gap != std::string::npos) {
            const std::size_t note_at = line.find_first_not_of(' ', gap);
            word.decoded = line.substr(decoded_at, gap - decoded_at);
            word.note = line.substr(note_at);
            // Zero means that no note has been seen yet, so the first one sets the column and the
            // later ones must match it. The column is not reset between the two rows, so sender
            // and receiver notes have to line up with each other.
            EXPECT_TRUE(note_column == 0 || note_column == note_at) << line;
            note_column = note_at;
        }
        words.push_back(word);
    }
    return words;
}

// 780->0 with 65 words brings out the negative sides of the rules: the sender delay is 111 - 112 =
// -1 and the trailing delay is 4 + 1 - 65 = -60, so neither has a word. The facts are looked up as
// whole lines in any order, whereas the word rows are compared in sequence.
TEST(PlanExplain, GivesTilesTimingAndBothRowsWithWhereEachWordComesFrom) {
    const auto result = tool({"plan", "780", "0", "65", "--explain"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto lines = lines_of(result.out);
    ASSERT_FALSE(lines.empty());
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
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    }
    // The operands follow from the facts above: receiver phase 0 gives a = 0 + 51 = 51, and 65
    // words give a = 65 - 53 = 12. Opening and closing words carry no note, which the empty
    // strings require.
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
    // Had no row carried a note, the alignment check in the helper would have had nothing to
    // compare; a column above 0 shows that it ran on at least one.
    EXPECT_GT(note_column, 0U);
}

// A refused plan's explanation gives what the checks found before the
// refusal, on standard output, and the message on standard error.
struct RefusedExplanation {
    std::string table;  // a topology file; empty: K410
    // The sender, the receiver and the count as typed, without the subcommand, which run puts in
    // front of them.
    std::vector<std::string> request;
    std::vector<std::string> lines;  // standard output
    std::string message;
    std::string json;  // the --format json object
    friend std::ostream& operator<<(std::ostream& out, const RefusedExplanation& c) {
        return out << c.message;
    }
};

class PlanExplainRefused : public ::testing::TestWithParam<RefusedExplanation> {
protected:
    // Builds the command line for the current case and runs it; extra carries the options that
    // differ between the text and the JSON run. It can be static because GoogleTest's GetParam is
    // static too.
    static testing::ProcessResult run(const std::vector<std::string>& extra) {
        std::vector<std::string> arguments{"plan"};
        arguments.insert(arguments.end(), GetParam().request.begin(), GetParam().request.end());
        arguments.emplace_back("--explain");
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        if (GetParam().table.empty()) {
            return tool(arguments);
        }
        // The table file is a named local, so it outlives the call in the return statement and the
        // process can still read it. A temporary would be destroyed at the end of its own
        // statement, before the tool starts.
        const ScratchFile table(GetParam().table);
        arguments.insert(arguments.end(), {"--topology", table.path()});
        return tool(arguments);
    }
};

// The same request is run in both formats, and the two differ in where the reason goes. Text puts
// the facts on standard output and the message on standard error; JSON holds everything in one
// object and leaves standard error empty. The exit status is 1 either way.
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

// The cases show how far the checks got. A bad count gives no tile lines, equal tiles give no
// physical numbers, an unknown receiver still leaves the sender's position, and a delay out of
// range (111 - 114 = -3) comes after both tiles, the route and the phase are known. The raw
// strings use the delimiter json because renderings such as Tile(1472) put a closing parenthesis
// right before a quote, which would end a plain raw string.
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
            "cannot plan 0->1 (53 words): sender delay -3 (111 - mux time 114) is outside -1 to "
            "524287: Schedule(\"sender delay\")",
            R"json({"sender_logical":0,"receiver_logical":1,"count":53,"error":"Schedule(\"sender delay\")",
                "exchange_error":{"name":"Schedule","value":"sender delay"},
                "sender_physical":1504,"sender_row":23,"sender_position":32,
                "receiver_physical":0,"receiver_row":0,"receiver_position":0,"displacement":-47,
                "direction":2,"mux_time":114,"sender_delay":-3,"receiver_phase":0,
                "meaning":"sender delay -3 (111 - mux time 114) is outside -1 to 524287",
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
                "exchange_error":{"name":"Tile","value":1472},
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
                "exchange_error":{"name":"DuplicateTile"},
                "meaning":"sender and receiver are the same logical tile"})json"},
        RefusedExplanation{
            "",
            {"0", "1", "0"},
            {"0->1 error=Count(0)", "  count           0 words: outside 1 to 4148, so no plan"},
            "cannot plan 0->1 (0 words): count 0 is outside 1 to 4148: Count(0)",
            R"json({"sender_logical":0,"receiver_logical":1,"count":0,"error":"Count(0)",
                "exchange_error":{"name":"Count","value":0},
                "meaning":"count 0 is outside 1 to 4148","count_range":[1,4148]})json"}),
    [](const auto& case_info) { return "case_" + std::to_string(case_info.index); });

// ---- the explanation at the edges of each rule ----

// What a text explanation says of the sender's timing, the count and the
// schedule: the number its line starts with, if any, and the whole line
// after the fact's name.
struct ShownFact {
    // Stays 0 when the text does not begin with a number, as for the schedule. A real 0 looks the
    // same, so the tests also check the wording in text.
    std::int64_t value = 0;
    std::string text;
};

// Finds the first line for a fact by its name and returns what follows the padding. The space
// after the name keeps it from matching the beginning of a longer word. A missing fact is recorded
// as a failure without stopping the test, and the caller gets an empty text.
ShownFact shown_fact(const std::vector<std::string>& lines, const std::string& name) {
    const std::string start = "  " + name + " ";
    for (const std::string& line : lines) {
        if (line.starts_with(start)) {
            const std::string text = line.substr(line.find_first_not_of(' ', start.size()));
            ShownFact fact{0, text};
            // from_chars takes a leading minus but skips no spaces, so the padding has to be gone
            // by now. It stops at the first character that is not part of the number: "-1 = 111 -
            // mux time" gives -1. With no number at all it leaves value at 0.
            std::from_chars(text.data(), text.data() + text.size(), fact.value);
            return fact;
        }
    }
    ADD_FAILURE() << "no fact \"" << name << "\"";
    return {};
}

// Turns the hex strings of a JSON row back into numbers and decodes them with the library. The
// test can then hold the explanation against the plan's own words instead of against the decoded
// entries printed beside them.
std::vector<DecodedWord> decoded_row(const Json& hex_words) {
    std::vector<DecodedWord> row;
    for (const Json& word : hex_words) {
        row.push_back(decode_word(
            static_cast<std::uint32_t>(std::stoul(word.get<std::string>(), nullptr, 16))));
    }
    return row;
}

// The name doubles as the suffix of the test's name, so it has to be unique and made of letters,
// digits and underscores, as GoogleTest requires.
struct EdgeRequest {
    std::string name;
    std::uint16_t sender;
    std::uint16_t receiver;
    std::uint32_t count;
    friend std::ostream& operator<<(std::ostream& out, const EdgeRequest& c) {
        return out << c.name;
    }
};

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
    json_arguments.insert(json_arguments.end(), {"--format", "json"});
    const auto json_run = tool(json_arguments);
    ASSERT_EQ(json_run.exit_status, 0) << json_run.err;
    const Json json = Json::parse(json_run.out);
    const auto lines = lines_of(text.out);
    ASSERT_FALSE(lines.empty());
    // The first line is compared with the line for the same request on the built-in table, made in
    // the test process, which ties the explained run to the plain plan.
    EXPECT_EQ(lines[0], line_of(Topology::k410(), request.sender, request.receiver, request.count));

    const ShownFact start_delay = shown_fact(lines, "sender delay");
    const ShownFact count = shown_fact(lines, "count");
    const ShownFact trailing_delay = shown_fact(lines, "trailing delay");
    const ShownFact schedule = shown_fact(lines, "schedule");
    const ShownFact phase = shown_fact(lines, "receiver phase");
    // Each number is read from the text and compared with its JSON field, so from here on the
    // values taken from the text stand for both formats.
    EXPECT_EQ(json["sender_delay"], start_delay.value);
    EXPECT_EQ(json["trailing_delay"], trailing_delay.value);
    EXPECT_EQ(json["receiver_phase"], phase.value);
    EXPECT_EQ(count.value, request.count);
    // "65 words: 64 in the send word, 1 in the send-off word"
    std::uint32_t send_words = 0;
    // Starts at 0 and stays there when the text names no send-off word, so the comparisons below
    // also cover transfers that fit in the send word.
    std::uint32_t send_off_words = 0;
    const auto split_at = count.text.find(": ");
    ASSERT_NE(split_at, std::string::npos) << count.text;
    std::string_view rest = std::string_view(count.text).substr(split_at + 2);
    // Reads a number from the front of rest and drops its digits. If there are none, nothing is
    // removed and the result is false. For "64 in the send word, 1 in the send-off word" the first
    // call gives 64 and leaves " in the send word, 1 in the send-off word".
    const auto number = [&rest](std::uint32_t& value) {
        const auto [end, problem] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
        return problem == std::errc{};
    };
    ASSERT_TRUE(number(send_words)) << count.text;
    ASSERT_TRUE(rest.starts_with(" in the send word")) << count.text;
    rest.remove_prefix(std::string_view(" in the send word").size());
    // Text left over at this point has to be the send-off part, and the last comparison takes all
    // of it, so nothing may follow.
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
    EXPECT_EQ(json["schedule"], schedule.text.substr(std::string("receiver row for ").size()));

    // The notes of the text rows and the roles of the JSON rows, word by word.
    std::size_t note_column = 0;
    // Sender rows come first in the text, so a sender word's index is also its index in this
    // vector; the helper below relies on that.
    const std::vector<ExplainedWord> explained = explained_words(lines, note_column);
    // Returns a sender word's JSON role after checking that the text says the same with spaces for
    // underscores, as in "start_delay" and "start delay". It is meant for words that carry a note,
    // and at() throws if the text has too few rows, which GoogleTest reports as a failure.
    const auto role_of = [&](std::size_t word) {
        std::string role = json["sender_decoded"][word]["role"];
        std::string note = role;
        std::replace(note.begin(), note.end(), '_', ' ');
        EXPECT_EQ(explained.at(word).index, std::to_string(word));
        EXPECT_EQ(explained.at(word).note, note) << "sender word " << word;
        return role;
    };

    const std::vector<DecodedWord> sender = decoded_row(json["sender"]);
    // Walks the sender row from the word after the opening one. The order is an optional start
    // delay, the send word, an optional send-off word, an optional trailing delay and the closing
    // word; at moves on only past words that are present. With all of them there the closing word
    // is at index 5, well inside the nine-word row.
    std::size_t at = 1;
    const bool start_word = sender[at].format == WordFormat::Delay;
    // The limit is -1: a delay of -1 means no word, but 0 still means a word, one of 0 cycles.
    // 780->0 and 780->1 lie on the two sides of it.
    EXPECT_EQ(start_word, start_delay.value >= 0) << start_delay.text;
    EXPECT_EQ(start_delay.text.ends_with(": no start delay word"), !start_word) << start_delay.text;
    if (start_word) {
        EXPECT_EQ(sender[at].cycles, start_delay.value);
        EXPECT_EQ(role_of(at), "start_delay");
        ++at;
    }
    ASSERT_EQ(sender[at].format, WordFormat::Send);
    // The field holds the number of words less one, so a full send word of 64 is stored as 63.
    EXPECT_EQ(sender[at].count_minus_one + 1, send_words);
    EXPECT_EQ(role_of(at), "first_packet");
    ++at;
    EXPECT_EQ(sender[at].format == WordFormat::SendOff, send_off_words != 0);
    if (sender[at].format == WordFormat::SendOff) {
        EXPECT_EQ(sender[at].count_minus_one + 1, send_off_words);
        EXPECT_EQ(role_of(at), "continuation");
        ++at;
    }
    // A trailing delay has the same format as a start delay and is known by its place after the
    // send words. For 780->0 the value is 4 + 1 - count: 5 words give 0 and a word of 0 cycles, 6
    // words give -1 and no word.
    const bool trailing_word = sender[at].format == WordFormat::Delay;
    EXPECT_EQ(trailing_word, trailing_delay.value >= 0) << trailing_delay.text;
    EXPECT_EQ(trailing_delay.text.ends_with(": none"), !trailing_word) << trailing_delay.text;
    if (trailing_word) {
        EXPECT_EQ(sender[at].cycles, trailing_delay.value);
        EXPECT_EQ(role_of(at), "trailing_delay");
        ++at;
    }
    // The closing word must come straight after the last word accounted for, so a word the
    // explanation does not mention would fail here.
    EXPECT_EQ(sender[at].word, CLOSING_WORD);

    // The receiver's delay_pic and delay_xpic words in the order and with the
    // operands the schedule shown stands for.
    const std::vector<DecodedWord> receiver = decoded_row(json["receiver"]);
    const auto words = static_cast<std::uint32_t>(request.count);
    const auto receiver_phase = static_cast<std::uint32_t>(phase.value);
    struct Operand {
        WordFormat format;
        std::uint32_t a;
    };
    // Words 3 and 4 of the receiver row, in order. The operands are unsigned, and no subtraction
    // goes below zero: the first branch has 1 to 51 words, the last at least 53. With receiver
    // phase 0, 51 words give 50 and 0, 52 words give 50 and 0 with the formats swapped, and 53
    // words give 51 and 0.
    std::array<Operand, 2> expected{};
    if (json["schedule"] == "1 to 51 words") {
        expected = {Operand{WordFormat::DelayXpic, words - 1},
                    Operand{WordFormat::DelayPic, receiver_phase + 51 - words}};
    } else if (json["schedule"] == "exactly 52 words") {
        expected = {Operand{WordFormat::DelayPic, receiver_phase + 50},
                    Operand{WordFormat::DelayXpic, 0}};
    } else {
        ASSERT_EQ(json["schedule"], "53 words and more");
        expected = {Operand{WordFormat::DelayPic, receiver_phase + 51},
                    Operand{WordFormat::DelayXpic, words - 53}};
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(receiver[3 + i].format, expected[i].format) << "receiver word " << 3 + i;
        EXPECT_EQ(receiver[3 + i].a, expected[i].a) << "receiver word " << 3 + i;
    }
}

// The requests sit on both sides of each change. With a sender delay of -1, counts of 6, 5 and 1
// give trailing delays of -1, 0 and 4. Counts 51, 52 and 53 take the three schedules, 64 and 65
// lie around the first use of a send-off word, and 4148 gives the largest operand, 4148 - 53 =
// 4095.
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

// One refused request with its reason in three forms: the short rendering, the full sentence that
// ends with it, and the same error as a JSON object with a name and, where there is one, a value.
struct RefusalCase {
    std::vector<std::string> arguments;
    std::string rendering;
    std::string message;
    std::string error_object;  // the rendering as data, in JSON
    friend std::ostream& operator<<(std::ostream& out, const RefusalCase& c) {
        return out << c.rendering;
    }
};

class PlanRefused : public ::testing::TestWithParam<RefusalCase> {};

// Without --explain nothing goes to standard output, not even the facts found before the refusal,
// so a script reading plans from it gets none for a refused request.
TEST_P(PlanRefused, SaysWhyOnStderrWithStatus1) {
    const auto result = tool(GetParam().arguments);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "zarn-exchange: " + GetParam().message + "\n");
}

// The options are appended to a copy, after the positional arguments, so indexes 1 to 3 still give
// the request to compare with. The final size check fixes the object at the three request fields
// and the two error fields; the extra facts belong to --explain.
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
    EXPECT_EQ(refusal["exchange_error"], Json::parse(GetParam().error_object));
    EXPECT_EQ(refusal.size(), 5U);
}

// Some requests break two rules at once and so fix the order of the checks: 3->3 with 0 words is
// refused for its count, not for the equal tiles, and 1473->1472 names the sender, not the
// receiver. 4294967295 and 65535 are the largest 32-bit and 16-bit values, which must arrive in
// the message unchanged.
INSTANTIATE_TEST_SUITE_P(
    PlannerErrors, PlanRefused,
    ::testing::Values(
        RefusalCase{{"plan", "0", "0", "53"},
                    "DuplicateTile",
                    "cannot plan 0->0 (53 words): sender and receiver are the same logical tile: "
                    "DuplicateTile",
                    R"({"name":"DuplicateTile"})"},
        RefusalCase{{"plan", "3", "3", "0"},
                    "Count(0)",
                    "cannot plan 3->3 (0 words): count 0 is outside 1 to 4148: Count(0)",
                    R"({"name":"Count","value":0})"},
        RefusalCase{{"plan", "0", "1", "4294967295"},
                    "Count(4294967295)",
                    "cannot plan 0->1 (4294967295 words): count 4294967295 is outside 1 to 4148: "
                    "Count(4294967295)",
                    R"({"name":"Count","value":4294967295})"},
        RefusalCase{{"plan", "1473", "1472", "1"},
                    "Tile(1473)",
                    "cannot plan 1473->1472 (1 word): sender 1473 is not in the topology (logical "
                    "0 to 1471): Tile(1473)",
                    R"({"name":"Tile","value":1473})"},
        RefusalCase{{"plan", "0", "65535", "53"},
                    "Tile(65535)",
                    "cannot plan 0->65535 (53 words): receiver 65535 is not in the topology "
                    "(logical 0 to 1471): Tile(65535)",
                    R"({"name":"Tile","value":65535})"}),
    [](const auto& case_info) { return "case_" + std::to_string(case_info.index); });

// The file places logical 0 at physical 1440 and logical 1 at physical 0, the physical pair that
// 780->0 has in the built-in table, so the words must be the same and only the logical numbers
// differ. The comment line must not count as an entry.
TEST(PlanTopology, UsesTheTableOfTheFileAndEscapesTheQuotedErrorInJson) {
    const ScratchFile like_780_to_0("# two tiles at the far ends of the layout\n1440 0\n");
    const auto planned = tool({"plan", "0", "1", "53", "--topology", like_780_to_0.path()});
    EXPECT_EQ(planned.exit_status, 0) << planned.err;
    EXPECT_EQ(planned.out,
              plan_line(0, 1440, 1, 0, {0x41800003, 0x7E800002, 0x43A00000}, RECEIVER_53) + "\n");

    // This table has no final newline, so the last number ends at the end of the file. From
    // physical 1504 to 0 the sender delay would be -3, below the lowest value of -1.
    const ScratchFile beyond("1504 0");
    const auto refused =
        tool({"plan", "0", "1", "53", "--format", "json", "--topology", beyond.path()});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(Json::parse(refused.out)["error"], "Schedule(\"sender delay\")");
    EXPECT_EQ(Json::parse(refused.out)["exchange_error"],
              Json::parse(R"({"name":"Schedule","value":"sender delay"})"));
}

// A table built without checks (Topology's constructor, as the Python
// package offers it) may place a receiver beyond the exchange's reach, whose
// phase gives an operand too wide for its field. The word holds it cut, and
// the explanation says so rather than give a rule the word does not follow.
struct UncheckedReceiver {
    std::string name;
    std::uint16_t physical;
    std::uint32_t count;
    // The delay_pic word is word 3 from 52 words on but word 4 for 1 to 51 words, where delay_xpic
    // comes first, so a case has to choose it to suit its count.
    std::size_t word;  // the receiver's delay_pic word
    std::string rule;  // where its `a` comes from, in the text and the JSON
    friend std::ostream& operator<<(std::ostream& out, const UncheckedReceiver& c) {
        return out << c.name;
    }
};

class PlanExplainUnchecked : public ::testing::TestWithParam<UncheckedReceiver> {};

// Calls the library and the writers directly instead of running the tool, since the table here is
// built in memory. The operand is taken from the plan's own word, and the text and the JSON are
// then both checked against it.
TEST_P(PlanExplainUnchecked, SaysThatAnOperandWasCutToItsField) {
    const UncheckedReceiver& c = GetParam();
    // Logical 0 lies at physical 0 and logical 1 at the tile under test, so the receiver's row
    // alone decides the phase.
    const PlanExplanation transfer = Topology({0, c.physical}).explain(0, 1, c.count);
    ASSERT_TRUE(transfer.plan.has_value());
    const DecodedWord held = decode_word(transfer.plan->receiver[c.word]);
    ASSERT_EQ(held.format, WordFormat::DelayPic);

    tool::StringOutput text;
    tool::write_explanation(text, transfer);
    const auto lines = lines_of(text.text());
    // Sender and receiver rows both number their words from 0, so the index alone could match a
    // sender word; asking for delay_pic as well picks the receiver's. The two spaces in the check
    // below mark the start of the note, so the rule must be the whole note and not just its end.
    const std::string start = "    " + std::to_string(c.word) + "  ";
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.starts_with(start) && l.find("delay_pic") != std::string::npos;
    });
    ASSERT_NE(line, lines.end()) << text.text();
    EXPECT_TRUE(line->ends_with("  a = " + c.rule)) << *line;

    tool::StringOutput json_text;
    tool::write_explained_json(json_text, transfer);
    const Json json = Json::parse(json_text.text());
    const Json& word = json["receiver_decoded"][c.word];
    // The value shown is the one the word holds after the cut, while the rule gives the full sum,
    // so a reader can see how the one follows from the other.
    EXPECT_EQ(word["a"], held.a);
    EXPECT_EQ(word["rules"]["a"], c.rule);
}

// A 7-bit field holds 0 to 127. Physical 2432 is row 38, so its phase of 76 gives 127, which still
// fits. Row 39 gives 78 + 51 = 129, and 129 - 128 leaves 1. Row 78 has phase 156: 207 leaves 79,
// and with one word 206 leaves 78. Physical 65535 is row 1023, phase 2046, and 2046 + 50 = 2096
// leaves 48 after 16 x 128.
INSTANTIATE_TEST_SUITE_P(
    BeyondTheReach, PlanExplainUnchecked,
    ::testing::Values(UncheckedReceiver{"widest_that_fits", 2432, 53, 3, "receiver phase + 51"},
                      UncheckedReceiver{"first_cut", 2496, 53, 3,
                                        "receiver phase + 51 = 129, cut to its 7-bit field: 1"},
                      UncheckedReceiver{"row_78", 4992, 53, 3,
                                        "receiver phase + 51 = 207, cut to its 7-bit field: 79"},
                      UncheckedReceiver{
                          "row_78_one_word", 4992, 1, 4,
                          "receiver phase + 51 - count = 206, cut to its 7-bit field: 78"},
                      UncheckedReceiver{"last_row", 65535, 52, 3,
                                        "receiver phase + 50 = 2096, cut to its 7-bit field: 48"}),
    [](const auto& case_info) { return case_info.param.name; });

}  // namespace
}  // namespace zarn_exchange
