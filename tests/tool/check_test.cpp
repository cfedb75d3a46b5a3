// zarn-exchange check: the tool's own output read back in each of its
// forms and held against the planner; changed words, physical tiles and
// refusals named; bare rows identified; input that is no plan refused at its
// place.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tool.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange {
namespace {

using testing::lines_of;
using testing::ProcessOptions;
using testing::ScratchFile;
using testing::tool;
using Json = nlohmann::json;

// check over `input` on standard input.
testing::ProcessResult check(const std::string& input, std::vector<std::string> arguments = {}) {
    // The scratch file is a named local so that it lives until the tool has finished; the child
    // process reads its standard input from that path.
    const ScratchFile file(input);
    // The command name goes in front, so callers pass only options and file names. The vector is
    // taken by value, which leaves the caller's own list as it was.
    arguments.insert(arguments.begin(), "check");
    return tool(arguments, ProcessOptions().with_stdin(file.path()));
}

// What the tool writes on standard output for `arguments`, fed `input`.
std::string output_of(const std::vector<std::string>& arguments, const std::string& input = "") {
    // Only the text on standard output is handed on, and the exit status is dropped. Batch ends
    // with status 1 when it has refusals, yet its answers are still wanted as input for check.
    // Without `input` the command gets an empty standard input.
    const ScratchFile file(input);
    return tool(arguments, ProcessOptions().with_stdin(file.path())).out;
}

// A plan line of 0->1, 53 words with one word changed.
std::string changed_plan_line(PlanRow row, std::size_t index, std::uint32_t word) {
    // The copy is changed, never the planner's answer itself. `index` must be below ROW_WORDS,
    // since the row is indexed without a check.
    Plan plan = *Topology::k410().point_to_point(0, 1, 53);
    (row == PlanRow::Sender ? plan.sender : plan.receiver)[index] = word;
    // The four numbers are the sender's logical and physical tile, then the receiver's. On K410
    // tile 1 is physical 2, so the tiles are right and the changed word is the only thing check
    // can object to.
    return std::string(format_transfer_line(0, 0, 1, 2, plan).view());
}

// "sender=[...] receiver=[...]": the rows of a plan line without its tiles.
std::string bare_rows(const Plan& plan) {
    // The characters are copied into a string because the object that `view()` looks into ends
    // with this statement.
    const std::string line(format_transfer_line(0, 0, 1, 2, plan).view());
    // Cuts off the leading "0(0)->1(2) ", so nothing is left that says which pair the rows belong
    // to and check has to search for it.
    return line.substr(line.find("sender="));
}

// The plan that the tests below compare with or copy before they change a word. It is for 53 words
// from 0 to 1, so a search for its pairs has to use the same count.
const Plan FIRST_PLAN = *Topology::k410().point_to_point(0, 1, 53);

// Every form the tool writes a plan or a refusal in is read back and found
// the planner's, each answer named by its line.
TEST(CheckCommand, EveryFormOfTheToolsOutputAgrees) {
    // Two requests are planned and two refused: 5->5 for its tiles and the last one for its count
    // of 0. A refusal that matches the planner's own counts as agreement, so a batch holding both
    // kinds still has to end with status 0.
    const std::string requests = "0 1 53\n5 5 53\n780 0 1\n0 1 0\n";
    std::string numbers_object = "{\"sender\":[";
    // These rows are written as decimal JSON numbers, where the tool itself writes strings of
    // eight hex digits. Sender word 1, "40a0008b" in the tool's JSON, becomes 1084227723 here, and
    // check must take both spellings.
    for (std::size_t i = 0; i < ROW_WORDS; ++i) {
        numbers_object += i == 0 ? "" : ",";
        numbers_object += std::to_string(FIRST_PLAN.sender[i]);
    }
    numbers_object += "],\"receiver\":[";
    for (std::size_t i = 0; i < ROW_WORDS; ++i) {
        numbers_object += i == 0 ? "" : ",";
        numbers_object += std::to_string(FIRST_PLAN.receiver[i]);
    }
    numbers_object += "]}\n";
    // Bare rows carry no tiles, so the answer lists the pairs that share the plan: four by name
    // and 222 more make 226. The start delay of 139 is read from the rows, 0x8b in the low bits of
    // sender word 1.
    const std::string identified =
        "<stdin>:1: the plan of 226 pairs of K410: 0->1, 0->92, 0->1471, 1->92 and 222 more (53 "
        "words, start delay 139, direction 1, receiver phase 0)\n";
    // Batch's text gives a refusal without its count and its JSON gives the count, so the two
    // forms differ only in what follows the tiles of the refused pairs. For the planned pairs the
    // count shows in both, since the rows carry it.
    const auto with_counts = [](const std::string& five, const std::string& zero) {
        return "<stdin>:1: 0->1 (53 words): exactly its plan\n<stdin>:2: 5->5" + five +
               ": refused as the planner refuses it: DuplicateTile\n<stdin>:3: 780->0 (1 word): "
               "exactly its plan\n<stdin>:4: 0->1" +
               zero + ": refused as the planner refuses it: Count(0)\n";
    };
    // Kept in a variable because it is used twice: as input, and to work out where the next plan
    // line falls. An explanation of N lines puts that plan on line N + 1.
    const std::string explained = output_of({"plan", "780", "0", "1", "--explain"});
    struct Case {
        const char* form;
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"a plan line", output_of({"plan", "0", "1", "53"}),
         "<stdin>:1: 0->1 (53 words): exactly its plan\n"},
        {"an explained plan line, then another", explained + output_of({"plan", "7", "0", "53"}),
         "<stdin>:1: 780->0 (1 word): exactly its plan\n<stdin>:" +
             std::to_string(lines_of(explained).size() + 1) +
             ": 7->0 (53 words): exactly its plan\n"},
        {"plan's JSON", output_of({"plan", "90", "136", "52", "--format", "json"}),
         "<stdin>:1: 90->136 (52 words): exactly its plan\n"},
        {"an explanation's JSON",
         output_of({"plan", "0", "1", "4148", "--explain", "--format", "json"}),
         "<stdin>:1: 0->1 (4148 words): exactly its plan\n"},
        {"batch's lines", output_of({"batch"}, requests), with_counts("", "")},
        {"batch's JSON", output_of({"batch", "--format", "json"}, requests),
         with_counts(" (53 words)", " (0 words)")},
        {"decode's text", output_of({"decode"}, output_of({"plan", "0", "1", "129"})),
         "<stdin>:1: 0->1 (129 words): exactly its plan\n"},
        {"decode's JSON",
         output_of({"decode", "--format", "json"}, output_of({"plan", "7", "0", "53"})),
         "<stdin>:1: 7->0 (53 words): exactly its plan\n"},
        {"bare rows", "# copied\n" + bare_rows(FIRST_PLAN),
         "<stdin>:2: the plan of 226 pairs of K410: 0->1, 0->92, 0->1471, 1->92 and 222 more (53 "
         "words, start delay 139, direction 1, receiver phase 0)\n"},
        {"bare rows as JSON numbers", numbers_object, identified},
        {"decode's text of bare rows", output_of({"decode"}, bare_rows(FIRST_PLAN)), identified},
    };
    for (const Case& one : cases) {
        const auto result = check(one.input);
        EXPECT_EQ(result.exit_status, 0) << one.form << "\n" << result.err;
        EXPECT_EQ(result.err, "") << one.form;
        EXPECT_EQ(result.out, one.expected) << one.form << "\n" << one.input;
    }
}

// One word changed in either row is named: where it is, what it is, the
// word the plan has there and its part, as the explanation words it.
TEST(CheckCommand, AChangedWordIsNamedWithItsPartInThePlan) {
    // `said` is the wording in the text form and `role` the short name of the same part in the
    // JSON form.
    struct Case {
        PlanRow row;
        std::size_t index;
        std::uint32_t word;
        const char* said;
        const char* role;
    };
    // Each word differs from the plan's in one place that can be read off its bits. Receiver word
    // 2 has 0x4000 added, which raises a from 112 to 113; receiver word 3 has 0x100000 added,
    // which raises a from 51 to 53, as each step of a is 0x80000 there. Sender word 8 is the last
    // of the nine and unused, yet a change in it is still named.
    const std::vector<Case> cases{
        {PlanRow::Sender, 1, 0x40A0008C,
         "sender word 1 is 40a0008c (delay cycles=140), its plan has 40a0008b (delay "
         "cycles=139), the start delay: 111 - mux time",
         "start_delay"},
        {PlanRow::Sender, 3, 0x40A00000,
         "sender word 3 is 40a00000 (delay cycles=0), its plan has 43a00000 (closing), the "
         "closing",
         "closing"},
        {PlanRow::Sender, 8, 0x00000001,
         "sender word 8 is 00000001 (data), its plan has 00000000 (data), unused", "unused"},
        {PlanRow::Receiver, 0, 0x00000002,
         "receiver word 0 is 00000002 (data), its plan has 00000001 (data), the lead word", "lead"},
        {PlanRow::Receiver, 2, 0x641C4000,
         "receiver word 2 is 641c4000 (delay_xpic a=113 b=0 c=0), its plan has 641c0000 "
         "(delay_xpic a=112 b=0 c=0), the same for every transfer",
         "fixed"},
        {PlanRow::Receiver, 3, 0x61A80000,
         "receiver word 3 is 61a80000 (delay_pic a=53 b=0 c=0), its plan has 61980000 "
         "(delay_pic a=51 b=0 c=0), the schedule: a = receiver phase + 51",
         "schedule"},
        {PlanRow::Receiver, 4, 0x64004640,
         "receiver word 4 is 64004640 (delay_xpic a=1 b=0 c=1600), its plan has 64000640 "
         "(delay_xpic a=0 b=0 c=1600), the schedule: a = count - 53; c = 1600",
         "schedule"},
    };
    for (const Case& one : cases) {
        const std::string line = changed_plan_line(one.row, one.index, one.word);
        const auto text = check(line);
        // Status 1 means the input was read and the planner disagrees; status 2 is kept for input
        // that cannot be read as a plan.
        EXPECT_EQ(text.exit_status, 1) << one.said;
        EXPECT_EQ(text.out, "<stdin>:1: 0->1 (53 words): " + std::string(one.said) + "\n");
        EXPECT_EQ(text.err,
                  "zarn-exchange: check: the planner disagrees with 1 of 1 answer; the first: "
                  "<stdin>:1\n");

        const auto json = check(line, {"--format", "json"});
        EXPECT_EQ(json.exit_status, 1);
        const Json answer = Json::parse(json.out);
        EXPECT_EQ(answer["agrees"], false);
        const Json& difference = answer["difference"];
        EXPECT_EQ(difference["row"], one.row == PlanRow::Sender ? "sender" : "receiver");
        EXPECT_EQ(difference["index"], one.index);
        EXPECT_EQ(difference["role"], one.role);
        // Eight hex digits and the closing null. The digits are lower case with leading zeros, as
        // the tool writes words, so 0x00000002 has to come out as "00000002".
        char found[9];
        std::snprintf(found, sizeof found, "%08x", one.word);
        EXPECT_EQ(difference["found"]["word"], found);
        // The expected word is taken from the unchanged plan and not from the table, so `said` and
        // the planner are held against each other as well.
        const Row& row = one.row == PlanRow::Sender ? FIRST_PLAN.sender : FIRST_PLAN.receiver;
        EXPECT_EQ(difference["expected"]["word"], std::string(format_word(row[one.index]).view()));
        // check reads its own object back, to the same answer.
        const auto again = check(json.out, {"--format", "json"});
        EXPECT_EQ(again.exit_status, 1);
        EXPECT_EQ(Json::parse(again.out)["difference"], difference);
    }
}

// The count a JSON object gives is the request's, also where the rows carry
// another: the send word names it.
TEST(CheckCommand, TheCountOfAnObjectIsTheRequests) {
    // Only the count is changed; the rows stay those for 53 words. Both texts are ten characters
    // long, and if the object were ever spaced differently, `find` would give npos and `replace`
    // would throw instead of leaving the object unchanged.
    std::string object = output_of({"plan", "0", "1", "53", "--format", "json"});
    object.replace(object.find("\"count\":53"), 10, "\"count\":52");
    const auto result = check(object);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out,
              "<stdin>:1: 0->1 (52 words): sender word 2 is 7e800001 (send words=53 direction=1 "
              "base_word=0), its plan has 7e600001 (send words=52 direction=1 base_word=0), the "
              "first packet\n");
}

// Physical tiles are checked apart from the rows: a wrong one is a disagreement even when every
// word is the plan's.
TEST(CheckCommand, APhysicalTileThatIsNotTheTopologysIsNamed) {
    // Physical 3 is given for tile 1, which is physical 2 on K410.
    const std::string line = std::string(format_transfer_line(0, 0, 1, 3, FIRST_PLAN).view());
    const auto text = check(line);
    EXPECT_EQ(text.exit_status, 1);
    EXPECT_EQ(text.out,
              "<stdin>:1: 0->1 (53 words): receiver 1 is physical 2, not 3 as the input gives; "
              "its rows are exactly its plan\n");
    std::string object = output_of({"plan", "0", "1", "53", "--format", "json"});
    // The 19 characters are the key, the colon and the single digit 0. Only the sender is altered,
    // so the JSON answer must list one tile and leave the receiver out.
    object.replace(object.find("\"sender_physical\":0"), 19, "\"sender_physical\":7");
    const auto json = check(object, {"--format", "json"});
    EXPECT_EQ(json.exit_status, 1);
    EXPECT_EQ(Json::parse(json.out)["physical"],
              Json::parse(R"([{"tile":"sender","logical":0,"given":7,"topology":0}])"));
    // Over a table of one's own, the table's tiles are the right ones, and
    // not K410's.
    const ScratchFile table("0 3\n");
    // In this table logical tile 1 is physical 3, the very number refused above. With the same
    // table given to check, the line agrees; against K410 it does not. That last comparison stops
    // after the semicolon, since what is said of the rows depends on how the two topologies plan
    // the pair.
    const std::string own = output_of({"plan", "0", "1", "53", "--topology", table.path()});
    EXPECT_EQ(check(own, {"--topology", table.path()}).exit_status, 0);
    const auto k410 = check(own);
    EXPECT_EQ(k410.exit_status, 1);
    EXPECT_TRUE(k410.out.starts_with(
        "<stdin>:1: 0->1 (53 words): receiver 1 is physical 2, not 3 as the input gives; "))
        << k410.out;
}

// A refusal is the planner's when the planner refuses its request the same
// way; a line without a count is held at the count of a Count refusal, or
// at one the planner accepts.
TEST(CheckCommand, ARefusalAgreesOnlyWithThePlannersOwn) {
    // `options` is empty for most cases, which are then held against K410.
    struct Case {
        std::string input;
        int status;
        std::string said;
        std::vector<std::string> options{};
    };
    // Several requests have two faults, and the refusal must name the one the planner meets first.
    // 3->3 with 4149 words fails on its count before its equal tiles, and 1473->1472 fails on the
    // sender before the receiver, so Tile(1472) disagrees. The text "{1504 0}" stands in the
    // options for the path of the table created below.
    const std::vector<Case> cases{
        {"0->1 error=Count(0)", 0, "0->1: refused as the planner refuses it: Count(0)"},
        // The count is checked before the tiles.
        {"3->3 error=Count(4149)", 0, "3->3: refused as the planner refuses it: Count(4149)"},
        {"5->5 error=DuplicateTile", 0, "5->5: refused as the planner refuses it: DuplicateTile"},
        {"1473->1472 error=Tile(1473)", 0,
         "1473->1472: refused as the planner refuses it: Tile(1473)"},
        {"1473->1472 error=Tile(1472)", 1,
         "1473->1472: refused with Tile(1472), where the planner refuses it with Tile(1473)"},
        {"0->1 error=DuplicateTile", 1,
         "0->1: refused with DuplicateTile, where the planner plans it"},
        {"0->1 error=Count(53)", 1, "0->1: refused with Count(53), where the planner plans it"},
        {"{\"sender_logical\":5,\"receiver_logical\":5,\"count\":0,\"error\":\"DuplicateTile\"}", 1,
         "5->5 (0 words): refused with DuplicateTile, where the planner refuses it with Count(0)"},
        // A rendering with blanks and quotes is read whole, in text and JSON.
        {"0->1 error=Schedule(\"sender delay\")",
         0,
         "0->1: refused as the planner refuses it: Schedule(\"sender delay\")",
         {"--topology", "{1504 0}"}},
        {R"json({"sender_logical":0,"receiver_logical":1,"count":53,"error":"Schedule(\"sender delay\")"})json",
         0,
         "0->1 (53 words): refused as the planner refuses it: Schedule(\"sender delay\")",
         {"--topology", "{1504 0}"}},
        {"0->1 error=Schedule(\"sender delay\")", 1,
         "0->1: refused with Schedule(\"sender delay\"), where the planner plans it"},
    };
    // Over this table 0->1 is refused with Schedule("sender delay"). K410 plans the same pair, so
    // the last case gives the same refusal without the table and must disagree.
    const ScratchFile table("1504 0\n");
    for (const Case& one : cases) {
        // A copy, because the cases are const and the placeholder has to be replaced by the
        // table's path, known only once the file exists.
        std::vector<std::string> options = one.options;
        for (std::string& option : options) {
            if (option == "{1504 0}") {
                option = table.path();
            }
        }
        const auto result = check(one.input + "\n", options);
        EXPECT_EQ(result.exit_status, one.status) << one.input << "\n" << result.err;
        EXPECT_EQ(result.out, "<stdin>:1: " + one.said + "\n") << one.input;
    }
}

// A record of a malformed line can be neither confirmed nor refuted. It counts among the
// disagreements, so the run ends with status 1 although the other answer is right.
TEST(CheckCommand, ABatchRecordOfAMalformedLineHasNothingToCheck) {
    const std::string requests = "0 1 53\n0 1 -5\n";
    for (const std::string& format : {std::string("text"), std::string("json")}) {
        const std::string answers =
            output_of({"batch", "--keep-going", "--format", format}, requests);
        const auto result = check(answers);
        EXPECT_EQ(result.exit_status, 1) << format;
        // Two places appear in the second answer: "<stdin>:2" is the record's line in check's
        // input, and "2:5" is where batch found "-5" in its own input. They share the line number
        // only because each request gave one line of output.
        EXPECT_EQ(result.out,
                  "<stdin>:1: 0->1 (53 words): exactly its plan\n"
                  "<stdin>:2: batch's record of a malformed line, nothing to check: 2:5: COUNT "
                  "\"-5\" is not a decimal number from 0 to 4294967295\n")
            << format;
        EXPECT_EQ(result.err,
                  "zarn-exchange: check: the planner disagrees with 1 of 2 answers; the first: "
                  "<stdin>:2\n");
    }
}

// Bare rows name the pairs whose plan they are, counted here by planning
// every pair of the topology.
TEST(CheckCommand, BareRowsNameThePairsWhosePlanTheyAre) {
    // Searches by brute force, independently of how check finds the pairs: over K410's 1472 tiles
    // that is about 2.2 million plans. A refused pair, such as a tile with itself, holds no plan
    // and so does not match. The sender runs in the outer loop, which gives the order in which the
    // answer names its pairs.
    const auto pairs_of = [](const Topology& topology, const Plan& plan) {
        std::vector<std::string> pairs;
        for (std::size_t s = 0; s < topology.size(); ++s) {
            for (std::size_t r = 0; r < topology.size(); ++r) {
                if (topology.point_to_point(static_cast<std::uint16_t>(s),
                                            static_cast<std::uint16_t>(r), 53) == plan) {
                    pairs.push_back(std::to_string(s) + "->" + std::to_string(r));
                }
            }
        }
        return pairs;
    };
    // The file must hold the same numbers as the `from_table` case below; otherwise the pairs
    // would be counted over one topology and checked over another.
    const ScratchFile table("0 2 64 1\n");
    struct Case {
        const char* name;
        Topology topology;
        std::vector<std::string> options;
        std::string label;
    };
    // `label` is what the answer calls the topology: K410 by its name, a table by its path.
    const std::vector<Case> cases{
        {"K410", Topology::k410(), {}, "K410"},
        {"a table",
         *Topology::from_table({0, 2, 64, 1}),
         {"--topology", table.path()},
         table.path()},
    };
    for (const Case& one : cases) {
        const std::vector<std::string> pairs = pairs_of(one.topology, FIRST_PLAN);
        // With no pairs the expected text below would have nothing to name, so the case must prove
        // first that the plan occurs in its topology.
        ASSERT_FALSE(pairs.empty()) << one.name;
        std::string named;
        // The first four pairs at most are named. With exactly four there is no "and ... more";
        // 226 pairs give four names and "and 222 more".
        for (std::size_t i = 0; i < pairs.size() && i < 4; ++i) {
            named += (i == 0 ? "" : ", ") + pairs[i];
        }
        if (pairs.size() > 4) {
            named += " and " + std::to_string(pairs.size() - 4) + " more";
        }
        const auto result = check(bare_rows(FIRST_PLAN), one.options);
        EXPECT_EQ(result.exit_status, 0) << one.name << result.err;
        EXPECT_EQ(result.out, "<stdin>:1: the plan of " + std::to_string(pairs.size()) + " pair" +
                                  (pairs.size() == 1 ? "" : "s") + " of " + one.label + ": " +
                                  named +
                                  " (53 words, start delay 139, direction 1, receiver phase 0)\n")
            << one.name;
        // The shared options are extended in a copy, since `one` is const and the text run has to
        // go without them.
        const auto json = check(bare_rows(FIRST_PLAN), [&] {
            std::vector<std::string> options = one.options;
            options.insert(options.end(), {"--format", "json"});
            return options;
        }());
        const Json answer = Json::parse(json.out);
        // The JSON form gives the full count, not the number of pairs the text names.
        EXPECT_EQ(answer["pair_count"], pairs.size());
        EXPECT_EQ(
            answer["reading"],
            Json::parse(R"({"count":53,"sender_delay":139,"direction":1,"receiver_phase":0})"));
    }
}

TEST(CheckCommand, RowsThatAreNoPairsPlanSayWhy) {
    struct Case {
        PlanRow row;
        std::size_t index;
        std::uint32_t word;
        const char* said;
        const char* reason;
    };
    // The first case is built like a plan, but its delay of 0x12c, or 300, is beyond the pairs'
    // range, so its reason is "start_delay". The others break the form itself. Receiver word 3
    // with a = 52 would mean phase 52 - 51 = 1, which no receiver has; sender word 2 as 7e800003
    // gives direction 3 in its low bits, where the plan's 7e800001 gives 1.
    const std::vector<Case> cases{
        {PlanRow::Sender, 1, 0x40A0012C,
         "no pair's plan: start delay 300, which no pair reaches (the pairs reach -1 to 189)",
         "start_delay"},
        {PlanRow::Sender, 2, 0x40A00035,
         "not a plan: sender word 2 is 40a00035 (delay cycles=53) where the first packet, a "
         "send word, must be",
         "not_a_plan"},
        {PlanRow::Receiver, 7, 0x00000005,
         "not a plan: receiver word 7 is 00000005 (data) after the row's closing word, where "
         "every word is 0",
         "not_a_plan"},
        {PlanRow::Receiver, 3, 0x61A00000,
         "not a plan: receiver word 3 is 61a00000 (delay_pic a=52 b=0 c=0) whose receiver phase "
         "is no receiver's",
         "not_a_plan"},
        {PlanRow::Sender, 2, 0x7E800003,
         "not a plan: sender word 2 is 7e800003 (send words=53 direction=3 base_word=0) in a "
         "direction no route gives (1 or 2)",
         "not_a_plan"},
    };
    for (const Case& one : cases) {
        // Each case starts from a fresh copy, so one changed word never adds to another.
        Plan plan = FIRST_PLAN;
        (one.row == PlanRow::Sender ? plan.sender : plan.receiver)[one.index] = one.word;
        const auto text = check(bare_rows(plan));
        EXPECT_EQ(text.exit_status, 1) << one.said;
        EXPECT_EQ(text.out, "<stdin>:1: " + std::string(one.said) + "\n");
        const auto json = check(bare_rows(plan), {"--format", "json"});
        const Json answer = Json::parse(json.out);
        EXPECT_EQ(answer["agrees"], false);
        EXPECT_EQ(answer["pair_count"], 0);
        EXPECT_EQ(answer["reason"], one.reason);
    }
    // A plan line whose rows carry no count is no plan either.
    const auto line = check(changed_plan_line(PlanRow::Sender, 2, 0x40A00035));
    // The send word that carries the count has been replaced by a delay, so the answer names the
    // pair without "(53 words)". The line is still well formed, hence status 1 and not 2.
    EXPECT_EQ(line.exit_status, 1);
    EXPECT_EQ(line.out,
              "<stdin>:1: 0->1: not a plan: sender word 2 is 40a00035 (delay cycles=53) where "
              "the first packet, a send word, must be\n");
}

// Input that is none of the forms stops the run with status 2 at its place,
// after the answers before it.
TEST(CheckCommand, InputThatIsNoPlanIsNamedAtItsPlace) {
    const std::string first = output_of({"plan", "0", "1", "53"});
    std::string short_row = first;
    // Removes a comma, a blank and eight digits, ten characters in all. Searching up to "]
    // receiver" makes sure it is the sender's last word that goes, leaving eight of nine.
    short_row.replace(short_row.find(", 00000000] receiver"), 10, "");
    std::string decoded = output_of({"decode"}, first);
    // Only the decoded text is changed and the word 40a0008b beside it is kept, so the two
    // contradict each other and check must notice.
    decoded.replace(decoded.find("cycles=139"), 10, "cycles=140");
    struct Case {
        std::string input;
        std::string message;
    };
    const std::vector<Case> cases{
        {"hello\n", "<stdin>:1:1: \"hello\" begins no plan line"},
        {first + "  indented, after an answer, is explanation\nhello world\n",
         "<stdin>:3:1: \"hello\" begins no plan line"},
        {short_row, "<stdin>:1:98: the sender row ends after 8 words; a row holds 9"},
        {decoded,
         "<stdin>:3:11: \"delay cycles=140\" is not the decoding of 40a0008b, which is "
         "\"delay cycles=139\""},
        {"0->1 DuplicateTile\n", "<stdin>:1:6: a refusal line gives its error after its tiles"},
        {"{\"sender\":[\"41800003\"]}\n", "<stdin>:1:11: \"sender\" is a row: an array of 9 words"},
        {"{\"count\":53}\n", "<stdin>:1:1: the JSON object is no plan"},
        {"{\"sender\":[1,2,3,4,5,6,7,8,9]}\n", "<stdin>:1:1: the JSON object gives one row"},
        {"{\"sender\": [", "<stdin>:1:13: the JSON object ends before"},
        {"70000(0)->1(2) " + bare_rows(FIRST_PLAN),
         "<stdin>:1:1: \"70000\" is not a tile number, 0 to 65535"},
        {"# sender row of 0(0)->1(2)\n41800003  opening\n",
         "<stdin>:1:1: the rows headed here end before the sender row's 9 words"},
        {"", "read no plan, refusal or record: there is nothing to check"},
        {"# only a comment\n\n", "read no plan, refusal or record: there is nothing to check"},
    };
    for (const Case& one : cases) {
        const auto result = check(one.input);
        EXPECT_EQ(result.exit_status, 2) << one.input;
        // Only the start of the message is compared; whatever follows the quoted problem is left
        // open.
        EXPECT_TRUE(result.err.starts_with("zarn-exchange: check: " + one.message)) << result.err;
    }
    // The answer for the first line must already be written when the bad second line stops the
    // run.
    const auto after_answer = check(first + "hello\n");
    EXPECT_EQ(after_answer.out, "<stdin>:1: 0->1 (53 words): exactly its plan\n");
}

TEST(CheckCommand, FilesAreReadInTurnAndNamedInEachAnswer) {
    const ScratchFile one(output_of({"plan", "0", "1", "53"}));
    std::string second = "\n";
    second += output_of({"plan", "7", "0", "53", "--format", "json"});
    const ScratchFile two(second);
    const auto result = tool({"check", one.path(), two.path()});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, one.path() + ":1: 0->1 (53 words): exactly its plan\n" + two.path() +
                              ":2: 7->0 (53 words): exactly its plan\n");
    const auto json = tool({"check", one.path(), "--format", "json"});
    // The object names its file even when only one is given.
    EXPECT_EQ(Json::parse(json.out)["file"], one.path());
    const auto missing = tool({"check", one.path() + ".none"});
    EXPECT_EQ(missing.exit_status, 2);
}

// A whole batch of a few hundred requests, planned and refused, piped
// through check: every answer agrees.
TEST(CheckCommand, AWholeBatchAgrees) {
    std::string requests;
    // A fixed seed keeps the requests the same from run to run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t below) {
        // Unsigned arithmetic wraps at 2^32, which is the modulus this generator relies on. The
        // low eight bits are dropped because they repeat after short cycles. From the seed 12345
        // the first state is 3554416254; shifted it is 13884438, and with `below` 1480 that gives
        // 558.
        seed = seed * 1103515245U + 12345U;
        return (seed >> 8U) % below;
    };
    constexpr int REQUESTS = 400;
    for (int i = 0; i < REQUESTS; ++i) {
        // The ranges reach past what is planned: tiles up to 1479 where K410 ends at 1471, and
        // counts from 0 to 4159 where 1 to 4148 are accepted. That mixes refusals in with the
        // plans.
        requests += std::to_string(next(1480)) + " " + std::to_string(next(1480)) + " " +
                    std::to_string(next(4160)) + "\n";
    }
    for (const std::string& format : {std::string("text"), std::string("json")}) {
        const std::string answers = output_of({"batch", "--format", format}, requests);
        // Every request must have its answer before check runs, or a short batch could pass as one
        // that agrees.
        ASSERT_EQ(lines_of(answers).size(), std::size_t{REQUESTS});
        const auto result = check(answers);
        EXPECT_EQ(result.exit_status, 0) << format << result.err;
        const std::vector<std::string> lines = lines_of(result.out);
        ASSERT_EQ(lines.size(), std::size_t{REQUESTS}) << format;
        for (const std::string& line : lines) {
            // A plan's answer ends with a fixed phrase, while a refusal's goes on with the error,
            // so the second phrase is looked for inside the line.
            EXPECT_TRUE(line.ends_with("exactly its plan") ||
                        line.find(": refused as the planner refuses it: ") != std::string::npos)
                << line;
        }
    }
}

}  // namespace
}  // namespace zarn_exchange
