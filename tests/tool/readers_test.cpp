// The tool's readers of outside input: request lines, topology files, tiles
// and the number forms, fed in pieces of every size.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kept_requests.hpp"
#include "pieces.hpp"
#include "read/batch_reader.hpp"
#include "read/numbers.hpp"
#include "read/plan_reader.hpp"
#include "read/tile_reader.hpp"
#include "read/topology_reader.hpp"

namespace zarn_exchange::tool {
namespace {

// Holds copies of what the handler kept and what the reader reported, because both of those
// objects end with read_batch. An empty `malformed` means that no line was refused.
struct BatchOutcome {
    std::vector<Request> requests;
    std::optional<MalformedLine> malformed;
};

// Reads `input` cut into pieces of `piece` bytes (0: all at once).
BatchOutcome read_batch(std::string_view input, std::size_t piece = 0) {
    BatchOutcome outcome;
    testing::KeptRequests kept;
    BatchReader reader(kept);
    // The reader's last line may lack its line feed and is then read by finish(), so "0 1 53\n780
    // 0 1" gives its second request only there. After a false from the feeding the reader has
    // already stopped, and finish() is left out.
    if (testing::feed_in_pieces(reader, input, piece)) {
        reader.finish();
    }
    outcome.requests = kept.requests;
    outcome.malformed = reader.malformed();
    return outcome;
}

struct GoodBatch {
    // Becomes the suffix of the test's name, so it must be unique within its list and hold only
    // letters, digits and underscores, as GoogleTest demands.
    std::string name;
    std::string input;
    std::vector<Request> requests;
    // GoogleTest prints a parameter through this operator, so a failure shows the case's name and
    // not the raw bytes of its input.
    friend std::ostream& operator<<(std::ostream& out, const GoodBatch& c) { return out << c.name; }
};

class BatchLines : public ::testing::TestWithParam<GoodBatch> {};

TEST_P(BatchLines, GiveTheirRequestsWhereverTheInputIsCut) {
    const GoodBatch& batch = GetParam();
    // Sizes 0 and input.size() both hand the input over whole, and size 1 cuts between every two
    // bytes, also between the CR and LF of a line end. The 14 bytes of the "plain" case are thus
    // read 15 times. An empty input still gets one run, with piece 0.
    for (std::size_t piece = 0; piece <= batch.input.size(); ++piece) {
        const BatchOutcome outcome = read_batch(batch.input, piece);
        // The streamed operands are evaluated only when the expectation fails, that is when
        // `malformed` holds a value, so reading its problem here never touches an empty optional.
        EXPECT_FALSE(outcome.malformed.has_value())
            << "pieces of " << piece << ": " << outcome.malformed->problem;
        EXPECT_EQ(outcome.requests, batch.requests) << "pieces of " << piece;
    }
}

// The reader judges form only: "5 5 0" passes although its tiles are equal and its count is zero.
// Vertical tabs, form feeds and a CR count as blanks, a comment may touch the number before it,
// and leading zeros do not count against a number's range, so 0000065535 is still 65535.
INSTANTIATE_TEST_SUITE_P(
    Accepted, BatchLines,
    ::testing::Values(
        GoodBatch{"plain", "0 1 53\n7 0 53\n", {{0, 1, 53}, {7, 0, 53}}},
        GoodBatch{"last_line_without_line_feed", "0 1 53\n780 0 1", {{0, 1, 53}, {780, 0, 1}}},
        GoodBatch{"tabs_runs_of_blanks_and_crlf",
                  "\t0   1\t\t53\r\n 2 3 4 \r\n",
                  {{0, 1, 53}, {2, 3, 4}}},
        GoodBatch{
            "blank_and_comment_lines", "# header\n\n   \n0 1 53\n  # indented\n#\n", {{0, 1, 53}}},
        GoodBatch{"leading_zeros", "007 0000 053\n", {{7, 0, 53}}},
        GoodBatch{"largest_values", "65535 65535 4294967295\n", {{65535, 65535, 4294967295U}}},
        // Ten digits a number are read where the line lies, more token by token.
        GoodBatch{"numbers_of_ten_digits_and_of_more",
                  "0000065535 00000000001 4294967295\n0000000002 3 000000000004\v\f\n",
                  {{65535, 1, 4294967295U}, {2, 3, 4}}},
        GoodBatch{"refused_by_the_planner_but_well_formed", "5 5 0\n", {{5, 5, 0}}},
        GoodBatch{"empty_input", "", {}}, GoodBatch{"crlf_only", "\r\n\r\n", {}},
        GoodBatch{"comments_after_the_numbers",
                  "0 1 53 # why\n2 3 4#tight\r\n",
                  {{0, 1, 53}, {2, 3, 4}}}),
    [](const auto& case_info) { return case_info.param.name; });

struct BadBatch {
    std::string name;
    std::string input;
    // Requests handed over before the bad line. In "two_numbers" this is 1: the line "0 1 53" is
    // delivered, "0 1" stops the batch, and the good line "5 6 7" after it is not delivered.
    std::size_t requests_before;
    std::uint64_t line;
    // Starts with line and column, both counted from 1. For a missing number the column is the one
    // just after the line's last byte, with blanks, comment and CR counted: "0 1  \r" has six
    // bytes, so the place is 1:7, and "0 1# 2" gives 1:7 as well.
    std::string problem;
    // The offending line as a message may print it: control bytes are escaped, so a CR reads as
    // \r, and the line feed is left out. At most 120 bytes of the line are shown, followed by
    // "..." when there were more.
    std::string shown;
    friend std::ostream& operator<<(std::ostream& out, const BadBatch& c) { return out << c.name; }
};

class MalformedBatchLines : public ::testing::TestWithParam<BadBatch> {};

TEST_P(MalformedBatchLines, StopTheBatchNamingLineColumnAndProblem) {
    const BadBatch& batch = GetParam();
    // Whole, byte by byte, and in pieces of 7, which fall out of step with the fields. Trying each
    // size as the accepted cases do would mean over 100000 passes over the 100007 bytes of
    // "very_long_line".
    for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
        const BatchOutcome outcome = read_batch(batch.input, piece);
        // An assertion and not an expectation, because the lines below read through the optional
        // and must not run when it is empty.
        ASSERT_TRUE(outcome.malformed.has_value()) << "pieces of " << piece;
        EXPECT_EQ(outcome.requests.size(), batch.requests_before);
        EXPECT_EQ(outcome.malformed->line, batch.line);
        EXPECT_EQ(outcome.malformed->problem, batch.problem);
        EXPECT_EQ(outcome.malformed->text, batch.shown);
    }
}

// At most 32 bytes of a token are quoted. Forty nines are above the limit by their first digits
// already, so they are reported as too large. Forty zeros and a 1 would be a small number, but the
// token outgrows what is kept of it, so it is reported as too long instead. The case with a NUL
// byte gives its length, 7, since a string built from the bare literal would end at that byte.
INSTANTIATE_TEST_SUITE_P(
    Refused, MalformedBatchLines,
    ::testing::Values(
        BadBatch{"two_numbers", "0 1 53\n0 1\n5 6 7\n", 1, 2,
                 "2:4: expected SENDER RECEIVER COUNT, found 2 numbers", "0 1"},
        BadBatch{"two_numbers_blanks_and_crlf", "0 1  \r\n", 0, 1,
                 "1:7: expected SENDER RECEIVER COUNT, found 2 numbers", "0 1  \\r"},
        BadBatch{"one_number_last_line", "0 1 53\n9", 1, 2,
                 "2:2: expected SENDER RECEIVER COUNT, found 1 number", "9"},
        BadBatch{"four_numbers", "0 1 2 3\n", 0, 1,
                 "1:7: \"3\" is a fourth field: a request is SENDER RECEIVER COUNT", "0 1 2 3"},
        BadBatch{"comment_after_two_numbers", "0 1# 2\n", 0, 1,
                 "1:7: expected SENDER RECEIVER COUNT, found 2 numbers", "0 1# 2"},
        BadBatch{"minus_sign", "-1 0 5\n", 0, 1,
                 "1:1: SENDER \"-1\" is not a decimal number from 0 to 65535", "-1 0 5"},
        BadBatch{"plus_sign", "1 +0 5\n", 0, 1,
                 "1:3: RECEIVER \"+0\" is not a decimal number from 0 to 65535", "1 +0 5"},
        BadBatch{"letter_after_digits", "0 1 53\n12a 3 4\n", 1, 2,
                 "2:1: SENDER \"12a\" is not a decimal number from 0 to 65535", "12a 3 4"},
        BadBatch{"hex", "1 0x2 5\n", 0, 1,
                 "1:3: RECEIVER \"0x2\" is not a decimal number from 0 to 65535", "1 0x2 5"},
        BadBatch{"tile_above_16_bits", "65536 0 5\n", 0, 1, "1:1: SENDER \"65536\" is above 65535",
                 "65536 0 5"},
        BadBatch{"count_above_32_bits", "0 1 4294967296\r\n", 0, 1,
                 "1:5: COUNT \"4294967296\" is above 4294967295", "0 1 4294967296\\r"},
        BadBatch{"count_of_forty_digits", "0 1 " + std::string(40, '9') + "\n", 0, 1,
                 "1:5: COUNT \"" + std::string(32, '9') + "...\" is above 4294967295",
                 "0 1 " + std::string(40, '9')},
        BadBatch{"forty_zeros_then_a_one", "0 1 " + std::string(40, '0') + "1\n", 0, 1,
                 "1:5: COUNT \"" + std::string(32, '0') + "...\" is too long for a number",
                 "0 1 " + std::string(40, '0') + "1"},
        BadBatch{"nul_byte", std::string("0 1\0 5\n", 7), 0, 1,
                 "1:3: RECEIVER \"1\\0\" is not a decimal number from 0 to 65535", "0 1\\0 5"},
        BadBatch{"very_long_line", "0 1 5" + std::string(100000, ' ') + "x\n", 0, 1,
                 "1:100006: \"x\" is a fourth field: a request is SENDER RECEIVER COUNT",
                 "0 1 5" + std::string(115, ' ') + "..."}),
    [](const auto& case_info) { return case_info.param.name; });

// A line refused while it still arrives (its shown part full, its end not
// yet read) leaves nothing of itself to the next line: its good numbers are
// no part of the request after it, wherever the input is cut.
TEST(BatchReader, GoingOnAfterALineRefusedWhileItArrivesReadsTheNextAfresh) {
    // Ten blanks more than the shown part holds, so that part is full well before the line feed
    // arrives and the refusal comes while the line is still being read.
    const std::string long_blanks(Tokenizer::MAX_SHOWN_LINE + 10, ' ');
    // The four lines go wrong in different places: in an overlong fourth field, in a short bad
    // fourth field before blanks, in a fourth field with a fifth far behind it, and in the third
    // field with more numbers after the blanks.
    for (const std::string& malformed :
         {"1 2 3 4" + std::string(Tokenizer::MAX_SHOWN_LINE + 10, '0'), "1 2 3 x" + long_blanks,
          "1 2 3 4" + long_blanks + "5", "1 2 x" + long_blanks + "6 7"}) {
        const std::string input = malformed + "\n3 4 5\n";
        for (std::size_t piece = 0; piece <= input.size(); ++piece) {
            testing::KeptRequests kept;
            kept.go_on_after_malformed = true;
            BatchReader reader(kept);
            ASSERT_TRUE(testing::feed_in_pieces(reader, input, piece));
            ASSERT_TRUE(reader.finish());
            EXPECT_EQ(kept.malformed_lines, std::vector<std::uint64_t>{1})
                << malformed.substr(0, 8) << ", pieces of " << piece;
            // Were the good numbers of "1 2 x" left behind, the 3 of the next line would complete
            // a request {1, 2, 3}. Only {3, 4, 5} may come out.
            EXPECT_EQ(kept.requests, (std::vector<Request>{{3, 4, 5}}))
                << malformed.substr(0, 8) << ", pieces of " << piece;
        }
    }
}

TEST(BatchReader, StopsAsSoonAsTheRequestHandlerSaysSo) {
    testing::KeptRequests kept;
    // The handler refuses more at its second request, so the third is not delivered although it
    // lies in the same piece. feed() returns false here as it does for a bad line; the empty
    // malformed() tells the two apart.
    kept.stop_after = 2;
    BatchReader reader(kept);
    EXPECT_FALSE(reader.feed("0 1 1\n0 1 2\n0 1 3\n"));
    EXPECT_EQ(kept.requests.size(), 2U);
    EXPECT_FALSE(reader.malformed().has_value());
}

// Input without end: a reader must settle a token once it is longer than
// what is kept of it, and a refused line once its shown part is full.
struct EndlessLine {
    std::string name;
    std::string start;    // then `repeated` for ever
    char repeated;
    std::string problem;  // of line 1
    std::string shown;
    friend std::ostream& operator<<(std::ostream& out, const EndlessLine& c) {
        return out << c.name;
    }
};

class EndlessBatchLines : public ::testing::TestWithParam<EndlessLine> {};

TEST_P(EndlessBatchLines, AreRefusedWithinTheFirstPiece) {
    const EndlessLine& line = GetParam();
    testing::KeptRequests kept;
    BatchReader reader(kept);
    // 64 KiB without a line feed, given in a single call. finish() is not called, so the refusal
    // has to come out of feed() alone.
    const std::string piece = line.start + std::string(std::size_t{64} * 1024, line.repeated);
    ASSERT_FALSE(reader.feed(piece)) << "the reader waits for the end of an endless line";
    ASSERT_TRUE(reader.malformed().has_value());
    EXPECT_EQ(reader.malformed()->line, 1U);
    EXPECT_EQ(reader.malformed()->problem, line.problem);
    EXPECT_EQ(reader.malformed()->text, line.shown);
}

// The shown form of `count` NUL bytes, two characters for each. The limits of 32 and 120 count
// bytes of input and not characters of output, so a shown line of 120 NULs is 240 characters long
// before its "...".
std::string nul_escapes(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += "\\0";
    }
    return text;
}

// Each shown line is cut after 120 bytes, with `start` counted in: "0 1 " and 116 digits, "0 1 2 "
// and 114 letters, or "x" and 119 blanks.
INSTANTIATE_TEST_SUITE_P(
    Refused, EndlessBatchLines,
    ::testing::Values(
        EndlessLine{
            "nul_bytes", "", '\0',
            "1:1: SENDER \"" + nul_escapes(32) + "...\" is not a decimal number from 0 to 65535",
            nul_escapes(120) + "..."},
        EndlessLine{"digits_of_a_count", "0 1 ", '9',
                    "1:5: COUNT \"" + std::string(32, '9') + "...\" is above 4294967295",
                    "0 1 " + std::string(116, '9') + "..."},
        EndlessLine{"zeros_of_a_count", "0 1 ", '0',
                    "1:5: COUNT \"" + std::string(32, '0') + "...\" is too long for a number",
                    "0 1 " + std::string(116, '0') + "..."},
        EndlessLine{"a_fourth_field", "0 1 2 ", 'x',
                    "1:7: \"" + std::string(32, 'x') +
                        "...\" is a fourth field: a request is SENDER RECEIVER COUNT",
                    "0 1 2 " + std::string(114, 'x') + "..."},
        // Refused early, then blanks: the line is read on until its shown part is full.
        EndlessLine{"blanks_after_a_bad_number", "x ", ' ',
                    "1:1: SENDER \"x\" is not a decimal number from 0 to 65535",
                    "x" + std::string(119, ' ') + "..."}),
    [](const auto& case_info) { return case_info.param.name; });

TEST(TopologyFile, AnEndlessTokenIsRefusedWithinTheFirstPiece) {
    // The name is what the error message begins with; the bytes themselves come from feed().
    TopologyReader reader("/dev/zero");
    EXPECT_FALSE(reader.feed(std::string(std::size_t{64} * 1024, '\0')));
    // The topology reader keeps its error after feed() has returned false, and finish() hands it
    // over in place of a table.
    const auto table = reader.finish();
    ASSERT_FALSE(table.has_value());
    EXPECT_EQ(table.error(), "/dev/zero:1:1: \"" + nul_escapes(32) +
                                 "...\" is not a decimal number from 0 to 65535");
}

std::expected<TopologyTable, std::string> read_topology(std::string_view text, std::size_t piece) {
    TopologyReader reader("machine.txt");
    // The result can be dropped, since an error met while feeding comes back from finish().
    testing::feed_in_pieces(reader, text, piece);
    return reader.finish();
}

TEST(TopologyFile, ReadsTheTableInOrderWithCommentsAndPlacesWhereverTheInputIsCut) {
    const std::string text = "# two rows\n1440 0#first pair\n\t2\r\n  65535 # last\n7";
    // Line and column of each entry, in file order, where entry i belongs to logical tile i. A tab
    // counts as one column, so the 2 after it stands at 3:2, and the 0 that touches its comment
    // stands at 2:6. Comment lines yield no entry but are counted as lines.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> places{
        {2, 1}, {2, 6}, {3, 2}, {4, 3}, {5, 1}};
    for (std::size_t piece = 1; piece <= text.size(); ++piece) {
        const auto table = read_topology(text, piece);
        ASSERT_TRUE(table.has_value()) << table.error();
        EXPECT_EQ(table->physical, (std::vector<std::uint16_t>{1440, 0, 2, 65535, 7}));
        // The loop below indexes both lists by the size of the expected one, so a shorter table
        // has to end the test here.
        ASSERT_EQ(table->places.size(), places.size());
        for (std::size_t i = 0; i < places.size(); ++i) {
            EXPECT_EQ(table->places[i].line, places[i].first) << "entry " << i;
            EXPECT_EQ(table->places[i].column, places[i].second) << "entry " << i;
        }
    }
}

struct BadTopology {
    std::string name;
    std::string text;
    std::string error;
    friend std::ostream& operator<<(std::ostream& out, const BadTopology& c) {
        return out << c.name;
    }
};

class MalformedTopologyFiles : public ::testing::TestWithParam<BadTopology> {};

TEST_P(MalformedTopologyFiles, NameTheFileLineAndProblem) {
    TopologyReader reader("machine.txt");
    // Pieces of 3 bytes cut through tokens such as "65536", which must still be quoted whole and
    // placed at their first byte.
    testing::feed_in_pieces(reader, GetParam().text, 3);
    const auto topology = reader.finish_topology();
    ASSERT_FALSE(topology.has_value());
    EXPECT_EQ(topology.error(), GetParam().error);
}

// A file with nothing but comments gives the same error as an empty one. That error names no line
// or column, as it belongs to the file as a whole.
INSTANTIATE_TEST_SUITE_P(
    Refused, MalformedTopologyFiles,
    ::testing::Values(
        BadTopology{"letters", "0 1\n2 x3\n",
                    "machine.txt:2:3: \"x3\" is not a decimal number from 0 to 65535"},
        BadTopology{"above_16_bits", "65536\n", "machine.txt:1:1: \"65536\" is above 65535"},
        BadTopology{"sign", "0 -1\n",
                    "machine.txt:1:3: \"-1\" is not a decimal number from 0 to 65535"},
        BadTopology{"comments_only", "# nothing\n\n",
                    "machine.txt: no tiles: the file must give the physical tile of logical "
                    "tile 0 at least"},
        BadTopology{"empty", "",
                    "machine.txt: no tiles: the file must give the physical tile of logical "
                    "tile 0 at least"}),
    [](const auto& case_info) { return case_info.param.name; });

TEST(TopologyFile, RefusesMoreTilesThanSixteenBitLogicalNumbersReach) {
    std::string text;
    for (int i = 0; i < 65536; ++i) {
        text += "0\n";
    }
    EXPECT_TRUE(read_topology(text, 4096).has_value());
    const auto table = read_topology(text + "0\n", 4096);
    ASSERT_FALSE(table.has_value());
    EXPECT_EQ(table.error(),
              "machine.txt:65537:1: more than 65536 tiles: logical tiles are numbered 0 to 65535");
}

struct KeptTiles final : TileSink {
    std::vector<std::uint16_t> tiles;
    std::size_t stop_after = SIZE_MAX;

    bool tile(std::uint16_t physical) override {
        tiles.push_back(physical);
        // The tile that reaches the limit is still kept: with stop_after 2 the first call returns
        // true (1 < 2) and the second false. The default is too large for a test to reach.
        return tiles.size() < stop_after;
    }
};

struct TileInput {
    std::string name;
    std::string input;
    std::vector<std::uint16_t> tiles;  // those before the problem, if any
    // Empty when the whole input is good, as the reader's problem() is then empty too.
    std::string problem;
    friend std::ostream& operator<<(std::ostream& out, const TileInput& c) { return out << c.name; }
};

class TileInputs : public ::testing::TestWithParam<TileInput> {};

TEST_P(TileInputs, GiveTheirTilesUpToTheFirstBadOneWhereverTheInputIsCut) {
    const TileInput& given = GetParam();
    for (std::size_t piece = 0; piece <= given.input.size(); ++piece) {
        KeptTiles kept;
        TileReader reader("trace.txt", kept);
        if (testing::feed_in_pieces(reader, given.input, piece)) {
            reader.finish();
        }
        EXPECT_EQ(kept.tiles, given.tiles) << "pieces of " << piece;
        EXPECT_EQ(reader.problem(), given.problem) << "pieces of " << piece;
    }
}

// The end of the message for a token that is neither form, with its leading blank. The batch and
// topology readers take decimal only and word theirs differently.
const std::string NOT_A_TILE =
    " is not a number from 0 to 65535 (decimal, or hexadecimal after 0x)";

// Commas and blanks both separate tiles, and a line may hold several or none. 0x584 is 5*256 +
// 8*16 + 4 = 1412, the same tile as the decimal 1412 beside it, while the 7 and 8 lie in a
// comment. After "0xg" the good 3 is not delivered. Forty zeros have the value 0 but are refused
// for their length.
INSTANTIATE_TEST_SUITE_P(
    Tiles, TileInputs,
    ::testing::Values(
        TileInput{
            "trace_columns", "0x584, 1412,0X5 # 7 8\n\n  0\n65535", {1412, 1412, 5, 0, 65535}, ""},
        TileInput{"a_bad_tile_after_good_ones",
                  "1 2\n 0xg 3\n",
                  {1, 2},
                  "trace.txt:2:2: PHYSICAL \"0xg\"" + NOT_A_TILE},
        TileInput{
            "above_the_largest", "65536", {}, "trace.txt:1:1: PHYSICAL \"65536\" is above 65535"},
        TileInput{"a_token_longer_than_is_kept",
                  "1," + std::string(40, '0'),
                  {1},
                  "trace.txt:1:3: PHYSICAL \"" + std::string(32, '0') +
                      "...\" is too long for a number"}),
    [](const auto& case_info) { return case_info.param.name; });

TEST(TileReader, StopsAsSoonAsTheSinkSaysSo) {
    KeptTiles kept;
    kept.stop_after = 2;
    TileReader reader("trace.txt", kept);
    // The bad "x" lies behind the stop and is never judged, so problem() stays empty although
    // feed() returns false.
    EXPECT_FALSE(reader.feed("1 2 3 x\n"));
    EXPECT_EQ(kept.tiles, (std::vector<std::uint16_t>{1, 2}));
    EXPECT_EQ(reader.problem(), "");
}

// ---- check's plans ----

// What a plan reader hands over, one line of text each, stopping after
// `stop_after` of them.
class KeptPlans final : public tool::PlanSink {
public:
    // Writes only what the plan's form supplied: a row without tiles gives just its line and
    // words, and "1(2)" adds the receiver's physical tile in brackets. One word of each row,
    // sender[1] and receiver[3], stands for the rest, printed in decimal: 40a0008b becomes
    // 1084227723.
    bool plan(const tool::PlanRead& plan) override {
        std::string text = "plan " + std::to_string(plan.line);
        if (plan.tiles) {
            text += " " + std::to_string(plan.tiles->sender_logical) + "->" +
                    std::to_string(plan.tiles->receiver_logical);
            if (plan.tiles->receiver_physical) {
                text += "(" + std::to_string(*plan.tiles->receiver_physical) + ")";
            }
        }
        if (plan.count) {
            text += " count " + std::to_string(*plan.count);
        }
        text +=
            " " + std::to_string(plan.plan.sender[1]) + " " + std::to_string(plan.plan.receiver[3]);
        return keep(text);
    }
    bool refusal(const tool::RefusalRead& refusal) override {
        return keep("refusal " + std::to_string(refusal.line) + " " + refusal.rendering);
    }
    bool malformed_record(const tool::RecordRead& record) override {
        return keep("record " + std::to_string(record.line) + " " + record.problem);
    }

    std::vector<std::string> kept;
    // Above the six records of the longest input here, so a sink stops early only where a test
    // lowers it.
    std::size_t stop_after = 100;

private:
    // Common end of the three callbacks. It stores the text first and then compares, so the record
    // that reaches `stop_after` is kept and the reader is told to stop after it.
    bool keep(std::string text) {
        kept.push_back(std::move(text));
        return kept.size() < stop_after;
    }
};

// Every form, cut anywhere, gives the same plans at the same lines: the
// reader keeps a line until its end, also one that arrives byte by byte.
TEST(PlanReader, ReadsEveryFormTheSameWhereverTheInputIsCut) {
    // Nine words a row, in hexadecimal without a prefix. The same rows are used after a pair of
    // tiles and alone on a line.
    const std::string rows =
        "sender=[41800003, 40a0008b, 7e800001, 43a00000, 0, 0, 0, 0, 0] receiver=[1, 41800003, "
        "641c0000, 61980000, 64000640, 40a00038, 43a00000, 0, 0]";
    const std::string input =
        "\xEF\xBB\xBF"
        "0(0)->1(2) " +
        rows +
        "\r\n  sender          logical 0\n5->5 error=PlanOffsetRange { cycles: 70, maximum: 64 }\n"
        "malformed=2:5: COUNT \"-5\"\n" +
        rows +
        "\n{\"sender_logical\":7,\"receiver_logical\":0,\"count\":53,\"nested\":[{\"a\":[1]}],"
        "\"sender\":[\"41800003\",\"40a00086\",0,0,0,0,0,0,0],\"receiver\":[1,2,3,\"61980000\",0,0,0,"
        "0,0]}\n{\"sender_logical\":0,\"receiver_logical\":0,\"error\":\"Schedule(\\\"sender "
        "delay\\\")\"}\n";
    const std::vector<std::string> expected{
        "plan 1 0->1(2) 1084227723 1637351424",
        "refusal 3 PlanOffsetRange { cycles: 70, maximum: 64 }",
        "record 4 2:5: COUNT \"-5\"",
        "plan 5 1084227723 1637351424",
        "plan 6 7->0 count 53 1084227718 1637351424",
        "refusal 7 Schedule(\"sender delay\")",
    };
    // Sizes 1 and 2 cut inside the three-byte order mark, and 64 is still shorter than a line with
    // rows, so such a line spans several pieces.
    for (const std::size_t piece : {0U, 1U, 2U, 7U, 64U}) {
        KeptPlans kept;
        tool::PlanReader reader("plans.txt", kept);
        EXPECT_TRUE(testing::feed_in_pieces(reader, input, piece)) << piece << reader.problem();
        EXPECT_TRUE(reader.finish()) << reader.problem();
        EXPECT_EQ(kept.kept, expected) << piece;
    }
}

TEST(PlanReader, StopsAsSoonAsTheSinkSaysSoAndNamesBadInputAtItsPlace) {
    KeptPlans kept;
    kept.stop_after = 1;
    tool::PlanReader reader("plans.txt", kept);
    EXPECT_FALSE(reader.feed("0->0 error=DuplicateTile\n1->1 error=DuplicateTile\n"));
    EXPECT_EQ(kept.kept.size(), 1U);
    EXPECT_EQ(reader.problem(), "");

    KeptPlans none;
    tool::PlanReader bad("plans.txt", none);
    EXPECT_FALSE(bad.feed("\n\n  0->0 error\n"));
    EXPECT_EQ(bad.problem(),
              "plans.txt:3:8: a refusal line gives its error after its tiles: '0->0 error=...'");
    // A last line without its line feed is read when the input ends.
    KeptPlans last;
    tool::PlanReader unended("plans.txt", last);
    // True means only that the reader wants more. Without a line feed the line is held back, so
    // the sink is still empty until finish().
    EXPECT_TRUE(unended.feed("malformed=1:1: x"));
    EXPECT_TRUE(last.kept.empty());
    EXPECT_TRUE(unended.finish());
    EXPECT_EQ(last.kept, (std::vector<std::string>{"record 1 1:1: x"}));
}

TEST(Numbers, DecimalAndHexFormsAtTheirBounds) {
    EXPECT_EQ(parse_decimal("0", 65535), 0U);
    EXPECT_EQ(parse_decimal("065535", 65535), 65535U);
    EXPECT_EQ(parse_decimal("65536", 65535), std::unexpected(NumberProblem::TooLarge));
    EXPECT_EQ(parse_decimal("4294967295", MAX_COUNT_ARGUMENT), 4294967295U);
    // This is 2 to the power 64. A 64-bit sum that wrapped round would come out as 0 and pass, so
    // the overflow itself must be reported as too large.
    EXPECT_EQ(parse_decimal("18446744073709551616", MAX_COUNT_ARGUMENT),
              std::unexpected(NumberProblem::TooLarge));
    // The empty text is refused and not read as 0, and no sign, blank, exponent or prefix is
    // allowed. The last entry is a digit of another script, which is not one of the ASCII digits 0
    // to 9.
    for (const char* bad : {"", " 1", "1 ", "+1", "-0", "1e3", "0x10", "١"}) {
        EXPECT_EQ(parse_decimal(bad, 65535), std::unexpected(NumberProblem::NotDecimal)) << bad;
    }
    EXPECT_EQ(parse_hex_word("41800003"), 0x41800003U);
    EXPECT_EQ(parse_hex_word("0X43a00000"), 0x43A00000U);
    EXPECT_EQ(parse_hex_word("1"), 1U);
    EXPECT_EQ(parse_hex_word("0xFFFFFFFF"), 0xFFFFFFFFU);
    // 64-bit dumps pad a word to 16 digits.
    EXPECT_EQ(parse_hex_word("00000000FFFFFFFF"), 0xFFFFFFFFU);
    EXPECT_EQ(parse_hex_word("0x0000000000000000"), 0U);
    // Sixteen digits are accepted only if the upper eight are zero. Cutting this one down to 32
    // bits would give a plausible 0, so it has an error of its own.
    EXPECT_EQ(parse_hex_word("0000000100000000"), std::unexpected(NumberProblem::UpperHalfSet));
    // Nine digits, 17 and 21 are all refused, even when the surplus ones are zeros: padding is
    // accepted at a full 16 digits and not at lengths such as these.
    for (const char* bad : {"", "0x", "123456789", "0x123456789", "000000000000041800003", "12g4",
                            "-1", "0x-1", "00000000000000001"}) {
        EXPECT_EQ(parse_hex_word(bad), std::unexpected(NumberProblem::NotHexWord)) << bad;
    }
}

// A tile as a trace prints it: decimal, or hexadecimal after the prefix
// only, so that "10" stays ten.
TEST(Numbers, TileNumbersAreDecimalOrHexadecimalAfter0x) {
    EXPECT_EQ(parse_tile_number("1412", 65535), 1412U);
    EXPECT_EQ(parse_tile_number("10", 65535), 10U);
    EXPECT_EQ(parse_tile_number("0x584", 65535), 1412U);
    EXPECT_EQ(parse_tile_number("0X58a", 65535), 1418U);
    EXPECT_EQ(parse_tile_number("0x0000ffff", 65535), 65535U);
    // One above the limit in hexadecimal gives the same error as 65536 in decimal, so the range is
    // checked alike for both forms.
    EXPECT_EQ(parse_tile_number("0x10000", 65535), std::unexpected(NumberProblem::TooLarge));
    EXPECT_EQ(parse_tile_number("65536", 65535), std::unexpected(NumberProblem::TooLarge));
    // The prefix must stand at the very start and be followed by digits: "00x1" and "0x" fail.
    // Without it hex letters are refused, so "1e3" is not read as 0x1e3.
    for (const char* bad :
         {"", "0x", "584h", "x584", "0b1", "-0x1", "0x-1", "0x 1", "00x1", "1e3"}) {
        EXPECT_EQ(parse_tile_number(bad, 65535), std::unexpected(NumberProblem::NotTileNumber))
            << bad;
    }
}

// What a terminal would obey is escaped; characters it only prints are kept,
// so that "５" or "données" in any message reads as typed.
TEST(Numbers, PrintableEscapesWhatATerminalWouldInterpretAndKeepsTheRest) {
    struct Case {
        std::string_view name;
        std::string_view text;
        std::string_view shown;
    };
    // Pairs on either side of a border: U+009F, the last C1 control, is escaped while U+00A0 is
    // kept, and U+2070 is kept although the marks shortly before it are not. A backslash is
    // doubled, so typed text cannot be mistaken for an escape. Broken or cut UTF-8 is escaped byte
    // by byte. Some literals are split because a hex escape would take in a following "e", "2" or
    // "4". The first text gives its length, 11, as it holds a NUL.
    constexpr Case cases[] = {
        {"controls", std::string_view("a\tb\r\0\x1b[31m\\", 11), "a\\tb\\r\\0\\x1b[31m\\\\"},
        {"letter",
         "donn\xc3\xa9"
         "es",
         "donn\xc3\xa9"
         "es"},
        {"fullwidth_digit", "\xef\xbc\x95", "\xef\xbc\x95"},
        {"four_bytes", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"first_kept", "\xc2\xa0", "\xc2\xa0"},
        {"last_c1_control", "\xc2\x9f", "\\xc2\\x9f"},
        {"delete", "\x7f", "\\x7f"},
        {"soft_hyphen", "\xc2\xad", "\\xc2\\xad"},
        {"zero_width_space", "\xe2\x80\x8b", "\\xe2\\x80\\x8b"},
        {"right_to_left_override",
         "1\xe2\x80\xae"
         "2",
         "1\\xe2\\x80\\xae2"},
        {"byte_order_mark_inside",
         "\xef\xbb\xbf"
         "4",
         "\\xef\\xbb\\xbf"
         "4"},
        {"after_the_marks", "\xe2\x81\xb0", "\xe2\x81\xb0"},
        {"not_utf8", "\xff\x80", "\\xff\\x80"},
        {"cut_short", "5\xef\xbc", "5\\xef\\xbc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printable(c.text), c.shown) << c.name;
    }
}

}  // namespace
}  // namespace zarn_exchange::tool
