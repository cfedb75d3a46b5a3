// zarn-exchange decode and encode: words from arguments and standard input,
// the tool's own output read back, and round trips through both.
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

#include "tool.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange {
namespace {

using testing::line_of;
using testing::lines_of;
using testing::ProcessOptions;
using testing::ScratchFile;
using testing::tool;
using Json = nlohmann::json;

// ---- decode ----

TEST(Decode, WordsFromArgumentsAndFromStandardInput) {
    // Holds the text both spellings below must give. The hex column is normalised to eight
    // lower-case digits, and a delay shows its operand in decimal: 40a0008b ends in 8b, which is
    // 139 cycles.
    const std::string expected =
        "41800003  opening\n"
        "40a0008b  delay cycles=139\n"
        "7e800001  send words=53 direction=1 base_word=0\n"
        "43a00000  closing\n";
    // The four arguments differ in spelling on purpose: bare digits, 0x with upper-case digits, a
    // trailing comma as copied from a list, and 0X. Prefix, case and comma must leave no trace in
    // the output.
    const auto from_arguments =
        tool({"decode", "41800003", "0x40A0008B", "7e800001,", "0X43a00000"});
    EXPECT_EQ(from_arguments.exit_status, 0) << from_arguments.err;
    EXPECT_EQ(from_arguments.out, expected);

    // A row copied from a plan line, as it stands.
    const ScratchFile row("[41800003, 40a0008b, 7e800001, 43a00000]\n# the rest is zero\n");
    // Here the whole row arrives as one line with its brackets and commas, and the # line after it
    // must add no word. A bare bracketed row names neither sender nor receiver, so the expected
    // text has no heading.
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

// One input to decode on standard input, and all it must give: every
// element decoded, or status 2 naming the line and column, with nothing
// dropped and no word that the input does not hold.
struct DecodeInput {
    // Becomes the suffix of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores, as GoogleTest requires.
    std::string name;
    std::string input;
    std::string out;
    // Serves as both the expected message and the switch between the two outcomes: an empty string
    // makes the test ask for status 0, any other text for status 2 and exactly that message.
    std::string err;  // after "zarn-exchange: decode: <stdin>:"; empty: status 0
    // GoogleTest prints a parameter through this operator; without it a failing case would be
    // shown as raw bytes of the struct.
    friend std::ostream& operator<<(std::ostream& stream, const DecodeInput& c) {
        return stream << c.name;
    }
};

class DecodeReads : public ::testing::TestWithParam<DecodeInput> {};

TEST_P(DecodeReads, EveryElementOrRefusesNamingItsPlace) {
    const DecodeInput& c = GetParam();
    // The newline is added here so that the cases can be written without one. It comes after the
    // last token, so it shifts none of the columns named in the messages.
    const ScratchFile input(c.input + "\n");
    const auto result = tool({"decode"}, ProcessOptions().with_stdin(input.path()));
    // Output is compared before the status is looked at, because it matters in both outcomes: a
    // refused input must still print the words and headings that came before the bad element.
    EXPECT_EQ(result.out, c.out);
    if (c.err.empty()) {
        EXPECT_EQ(result.exit_status, 0) << result.err;
    } else {
        // Status 2 is the tool's answer to bad input. The message is compared whole, so a second
        // message or a different column fails the case too.
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.err, "zarn-exchange: decode: <stdin>:" + c.err + "\n");
    }
}

// Shared tail of the messages for numbers in a JSON row. Each case puts the line, column and
// offending token in front, as in 1:15: "4294967296", which is one more than the largest 32-bit
// value.
const std::string NOT_A_DECIMAL_WORD =
    " is not a word: a number in a JSON row is the word's value in decimal, 0 to 4294967295";
// Starts with a colon because the message quotes no token: a case supplies only the line and
// column, such as 2:1, where the explanation's index stands.
const std::string EXPLANATION_ROW =
    ": this is a line of an explanation's row (INDEX  WORD  MNEMONIC): give the word alone, or "
    "the plan line it explains";

INSTANTIATE_TEST_SUITE_P(
    Inputs, DecodeReads,
    ::testing::Values(
        // json.dumps(list(plan.sender)) writes a row's words in decimal.
        DecodeInput{"decimal_numbers_in_a_row", R"({"sender":[1098907651, 7, 4294967295, 0]})",
                    "# sender row\n41800003  opening\n00000007  data\nffffffff  data\n"
                    "00000000  data\n",
                    ""},
        DecodeInput{"a_number_above_32_bits", R"({"sender":[7, 4294967296]})",
                    "# sender row\n00000007  data\n", "1:15: \"4294967296\"" + NOT_A_DECIMAL_WORD},
        DecodeInput{"a_negative_number", R"({"receiver":[-1]})", "# receiver row\n",
                    "1:14: \"-1\"" + NOT_A_DECIMAL_WORD},
        DecodeInput{"a_fraction", R"({"receiver":[1.5]})", "# receiver row\n",
                    "1:14: \"1.5\"" + NOT_A_DECIMAL_WORD},
        DecodeInput{"null_in_a_row", R"({"receiver":[null]})", "# receiver row\n",
                    "1:14: \"null\"" + NOT_A_DECIMAL_WORD},
        DecodeInput{"a_nested_array_in_a_row",
                    R"({"sender":["41800003", [], "40a0008b", "7e800001"]})",
                    "# sender row\n41800003  opening\n",
                    "1:24: a row holds words, and a nested array or object is none"},
        DecodeInput{"a_nested_object_in_a_row", R"({"sender":[{"word":"41800003"}]})",
                    "# sender row\n",
                    "1:12: a row holds words, and a nested array or object is none"},
        DecodeInput{"a_row_that_is_no_array", R"({"sender":"41800003"})", "",
                    "1:11: \"sender\" is a row: an array of words"},
        // decode --format json's own objects, and where --format json's.
        DecodeInput{"a_word_object", R"({"word":"40a0008b","format":"delay","cycles":139})",
                    "40a0008b  delay cycles=139\n", ""},
        DecodeInput{"a_word_object_first_in_its_row",
                    R"({"word":"41800003","format":"opening","row":"sender","index":0})",
                    "# sender row\n41800003  opening\n", ""},
        DecodeInput{"a_word_object_in_no_row_there_is",
                    R"({"word":"41800003","row":"middle","index":0})", "",
                    "1:1: a word's \"row\" is \"sender\" or \"receiver\", with its \"index\" "
                    "there, 0 to 8"},
        DecodeInput{"a_word_object_past_its_row", R"({"word":"41800003","row":"sender","index":9})",
                    "",
                    "1:1: a word's \"row\" is \"sender\" or \"receiver\", with its \"index\" "
                    "there, 0 to 8"},
        DecodeInput{"an_object_of_no_word",
                    R"(  {"physical":5,"logical":182,"row":0,"position":5})", "",
                    "1:3: the JSON object gives no word: it has no \"sender\" or \"receiver\" row "
                    "and no \"word\", and is no refusal (\"error\")"},
        DecodeInput{"an_empty_object", "{}", "",
                    "1:1: the JSON object gives no word: it has no \"sender\" or \"receiver\" row "
                    "and no \"word\", and is no refusal (\"error\")"},
        // The words after a refusal's rendering are read, whatever its form.
        DecodeInput{"words_after_a_refusal", "0->1 error=DuplicateTile 41800003 7",
                    "41800003  opening\n00000007  data\n", ""},
        DecodeInput{"words_after_a_refusal_with_a_string",
                    "0->1 error=Schedule(\"sender delay\") 43a00000", "43a00000  closing\n", ""},
        DecodeInput{"words_after_a_refusal_with_named_fields",
                    "0->1 error=PlanOffsetRange { offset: 5, maximum: 4 } 43a00000",
                    "43a00000  closing\n", ""},
        DecodeInput{"a_bad_token_after_a_refusal", "0->1 error=Count(0) opening", "",
                    "1:21: \"opening\" is not a hexadecimal word (1 to 8 hex digits, 0x optional)"},
        // A row of an explanation met without the plan line before it.
        DecodeInput{"an_explanation_row", "    0  41800003  opening", "", "1:5" + EXPLANATION_ROW},
        DecodeInput{"an_explanation_row_without_indent",
                    "1  40a0008b  delay cycles=139                       start delay", "",
                    "1:1" + EXPLANATION_ROW},
        DecodeInput{"an_explanation_row_after_words", "43a00000\n8  00000000  data",
                    "43a00000  closing\n", "2:1" + EXPLANATION_ROW},
        DecodeInput{"small_words_that_only_look_like_one", "0 41800003 7\n1 2\n3",
                    "00000000  data\n41800003  opening\n00000007  data\n00000001  data\n"
                    "00000002  data\n00000003  data\n",
                    ""},
        // 64-bit trace dumps pad a word to 16 digits.
        DecodeInput{"words_padded_to_64_bits", "0000000041800003 0x000000007E800001",
                    "41800003  opening\n7e800001  send words=53 direction=1 base_word=0\n", ""},
        DecodeInput{"a_64_bit_word_with_its_upper_half_set", "41800003 0000000141800003",
                    "41800003  opening\n",
                    "1:10: \"0000000141800003\" is not a 32-bit word: its upper half 00000001 is "
                    "not 0"},
        DecodeInput{"seventeen_digits", "00000000041800003", "",
                    "1:1: \"00000000041800003\" is not a hexadecimal word (1 to 8 hex digits, 0x "
                    "optional)"},
        // JSON strings read with their escapes.
        DecodeInput{"escapes_in_a_row_and_its_key",
                    R"({"sen\u0064er":["4180000\u0033", "\u00343a00000"]})",
                    "# sender row\n41800003  opening\n43a00000  closing\n", ""},
        DecodeInput{
            "an_escaped_quote_and_bracket_in_a_file_name",
            R"({"file":"a\"[b\\","line":1,"sender_logical":5,"receiver_logical":5,"count":5,"error":"DuplicateTile"})",
            "", ""},
        DecodeInput{"a_bad_escape", R"({"sender":["4180\x0003"]})", "# sender row\n",
                    "1:18: \"x\" after a backslash is not a JSON escape (\\\" \\\\ \\/ \\b \\f \\n "
                    "\\r \\t \\uXXXX)"}),
    [](const auto& case_info) { return case_info.param.name; });

// ---- round trips: decode's output back through decode and encode ----

// Words of every format, each operand at both ends of its range, and words
// of no format.
std::vector<std::uint32_t> words_of_every_format() {
    // Seeds the list with three words that belong to no layout, so the round trip also covers data
    // lines. The layouts then add two words each, which means a layout added to WORD_LAYOUTS is
    // covered without touching this test.
    std::vector<std::uint32_t> words{0x00000000, 0xFFFFFFFF, 0x12345678};
    for (const WordLayout& layout : WORD_LAYOUTS) {
        // All operand bits clear, which is one end of the range for every operand at once.
        words.push_back(layout.fixed_bits);
        // All operand bits set, the other end. Setting them together also shows up an operand that
        // spills into its neighbour when encode packs the fields again.
        words.push_back(layout.fixed_bits | layout.operand_mask());
    }
    return words;
}

// Words travel to decode as arguments, then its output goes to encode by two routes, standard
// input and arguments, and both must give the original hexadecimal back.
TEST(RoundTrip, DecodeThenEncodeGivesBackEveryWord) {
    std::vector<std::string> arguments{"decode"};
    std::string expected;
    for (const std::uint32_t word : words_of_every_format()) {
        // Eight digits and the terminating null need 9 of the 16 bytes. The zero padding matters
        // because the result is compared as text: 0 must read 00000000, as encode prints it.
        char text[16];
        std::snprintf(text, sizeof text, "%08x", word);
        arguments.emplace_back(text);
        expected += std::string(text) + "\n";
    }
    const auto decoded = tool(arguments);
    // An assertion, not an expectation, because the rest of the test feeds on this output and
    // would only report follow-on failures.
    ASSERT_EQ(decoded.exit_status, 0) << decoded.err;
    // The complete lines are kept, hexadecimal and mnemonic together, so encode also has to accept
    // a word whose two halves agree.
    const ScratchFile lines(decoded.out);
    // Whole output lines on standard input, and each line as an argument.
    const auto from_stdin = tool({"encode"}, ProcessOptions().with_stdin(lines.path()));
    EXPECT_EQ(from_stdin.exit_status, 0) << from_stdin.err;
    EXPECT_EQ(from_stdin.out, expected);
    std::vector<std::string> encode_arguments{"encode"};
    for (const std::string& line : lines_of(decoded.out)) {
        // Eight hexadecimal digits and two spaces make 10 characters, so "40a0008b  delay
        // cycles=139" leaves "delay cycles=139". Encode then has to build the word from the
        // fields, with no hexadecimal to copy. The words were given outside any row, so no heading
        // line appears here to upset the fixed offset.
        encode_arguments.push_back(line.substr(10));  // the mnemonic alone, but for data
        // A data word has no fields to rebuild it from, and encode refuses the mnemonic "data"
        // alone, so the full line with its hexadecimal is put back.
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
    // The library's own plan is the reference for all the forms below, so the test holds no
    // hand-written words. It needs K410 to accept this request: the result is dereferenced
    // directly.
    const Plan plan = *k410.point_to_point(780, 0, 1);
    std::string rows;
    for (const auto& [name, row] :
         {std::pair{"sender", plan.sender}, std::pair{"receiver", plan.receiver}}) {
        // The heading gives each tile as logical(physical), sender first: logical 780 sits on
        // physical 1440 and logical 0 on physical 0.
        rows += "# " + std::string(name) + " row of 780(1440)->0(0)\n";
        for (const std::uint32_t word : row) {
            // The view is copied into a string within the same expression, so the characters
            // outlive whatever temporary holds them.
            rows += std::string(format_decoded_word(decode_word(word)).view()) + "\n";
        }
    }
    const ScratchFile line(line_of(k410, 780, 0, 1) + "\n");
    const auto from_line = tool({"decode"}, ProcessOptions().with_stdin(line.path()));
    EXPECT_EQ(from_line.exit_status, 0) << from_line.err;
    EXPECT_EQ(from_line.out, rows);

    // Cuts the plan line from "receiver=" to its end, which drops both the sender row and the
    // tiles. It is then passed as a single argument, spaces and brackets included.
    const std::string copied =
        line_of(k410, 780, 0, 1).substr(line_of(k410, 780, 0, 1).find("receiver="));
    const auto from_copy = tool({"decode", copied});
    EXPECT_EQ(from_copy.exit_status, 0) << from_copy.err;
    // Builds the expected text from the receiver half of rows: the heading is shortened to "#
    // receiver row", since the copied piece names no tiles, and everything from the first newline
    // on is kept as it is.
    const std::string receiver_rows = rows.substr(rows.find("# receiver"));
    EXPECT_EQ(from_copy.out, "# receiver row" + receiver_rows.substr(receiver_rows.find('\n')));

    const Json object = Json::parse(tool({"plan", "780", "0", "1", "--format", "json"}).out);
    // Only the array itself is passed, without its "sender" key, so decode cannot know which row
    // it is and must print no heading.
    const auto from_json = tool({"decode", object["sender"].dump()});
    EXPECT_EQ(from_json.exit_status, 0) << from_json.err;
    // Selects the sender's words alone: from just after the first heading's newline up to the "#
    // receiver" heading. The length is the distance between those two places.
    EXPECT_EQ(from_json.out,
              rows.substr(rows.find('\n') + 1, rows.find("# receiver") - rows.find('\n') - 1));

    // And back to the words, headings and all.
    const ScratchFile decoded(from_line.out);
    // The input still has its two "# ..." headings, while the expected words have no line for
    // them, so encode must pass over them.
    const auto encoded = tool({"encode"}, ProcessOptions().with_stdin(decoded.path()));
    EXPECT_EQ(encoded.exit_status, 0) << encoded.err;
    std::string words;
    // Sender before receiver, the order in which decode printed the rows; the comparison below
    // depends on it.
    for (const Row* row : {&plan.sender, &plan.receiver}) {
        for (const std::uint32_t word : *row) {
            char text[16];
            std::snprintf(text, sizeof text, "%08x\n", word);
            words += text;
        }
    }
    EXPECT_EQ(encoded.out, words);
}

// One output form of plan or batch, fed back into decode: the tool's
// arguments and standard input, and the requests whose plans it holds.
struct OutputForm {
    std::string name;
    std::vector<std::string> arguments;
    std::string input;  // batch's requests; plan's topology file for --topology -
    // Left empty for a form that prints only refusals; the expected output of decode is then empty
    // as well, with status 0.
    std::vector<Request> planned;  // the requests the library plans, in order
    friend std::ostream& operator<<(std::ostream& out, const OutputForm& form) {
        return out << form.name;
    }
};

class DecodeReadsOutput : public ::testing::TestWithParam<OutputForm> {};

// Every form decodes to the plans' words, each row under its heading, with
// nothing for a refusal or an explanation; encode gives the words back.
TEST_P(DecodeReadsOutput, GivesThePlansWordsAndEncodeGivesThemBack) {
    const OutputForm& form = GetParam();
    // Standard input is supplied for every form, even an empty file for those that take everything
    // from their arguments.
    const ScratchFile input(form.input);
    const auto printed = tool(form.arguments, ProcessOptions().with_stdin(input.path()));
    // Refusals are part of several forms, so a nonzero status is allowed here. Only 2, bad input,
    // is ruled out, since it would mean the form itself is wrong and there is no proper output to
    // read back.
    ASSERT_NE(printed.exit_status, 2) << printed.err;
    // The topology that --topology - reads, or K410.
    std::vector<std::uint16_t> table;
    // The arguments decide how the input is understood. Batch forms hold requests in the same
    // field, which are numbers too and would be taken for a table if it were parsed regardless.
    if (std::find(form.arguments.begin(), form.arguments.end(), "--topology") !=
        form.arguments.end()) {
        std::istringstream in(form.input);
        // Entries are read in order, and the position in the table is the logical tile: "1504 0"
        // puts logical 0 on physical 1504 and logical 1 on physical 0. Reading ends at the first
        // token that is no number or at the end of the text.
        for (unsigned physical = 0; in >> physical;) {
            table.push_back(static_cast<std::uint16_t>(physical));
        }
    }
    // Planning must use the same topology as the tool did, or the words and the physical tiles in
    // the headings would differ. An empty table means that the form named none.
    const Topology topology = table.empty() ? Topology::k410() : *Topology::from_table(table);
    std::string decoded;
    std::string words;
    // One pass builds both expectations, the decoded text with headings and the bare words.
    // Because planned lists only accepted requests, anything decode made out of a refusal or an
    // explanation would show up as surplus text.
    for (const Request& request : form.planned) {
        const auto plan = topology.point_to_point(request.sender_logical, request.receiver_logical,
                                                  request.count);
        // A form whose planned list names a request the library refuses is a mistake in the table
        // of cases, so the test stops before using the plan.
        ASSERT_TRUE(plan.has_value()) << form.name;
        const std::string tiles = std::to_string(request.sender_logical) + "(" +
                                  std::to_string(*topology.physical(request.sender_logical)) +
                                  ")->" + std::to_string(request.receiver_logical) + "(" +
                                  std::to_string(*topology.physical(request.receiver_logical)) +
                                  ")";
        for (const auto& [name, row] :
             {std::pair{"sender", plan->sender}, std::pair{"receiver", plan->receiver}}) {
            decoded += "# " + std::string(name) + " row of " + tiles + "\n";
            for (const std::uint32_t word : row) {
                decoded += std::string(format_decoded_word(decode_word(word)).view()) + "\n";
                char text[16];
                // Eight digits, a newline and the terminating null take 10 of the 16 bytes.
                std::snprintf(text, sizeof text, "%08x\n", word);
                words += text;
            }
        }
    }
    // The chain runs on real output at each step: what plan or batch printed goes to decode, and
    // what decode printed, not the expected text, goes to encode.
    const ScratchFile output(printed.out);
    const auto read_back = tool({"decode"}, ProcessOptions().with_stdin(output.path()));
    EXPECT_EQ(read_back.exit_status, 0) << read_back.err;
    EXPECT_EQ(read_back.out, decoded);
    const ScratchFile decode_output(read_back.out);
    const auto encoded = tool({"encode"}, ProcessOptions().with_stdin(decode_output.path()));
    EXPECT_EQ(encoded.exit_status, 0) << encoded.err;
    EXPECT_EQ(encoded.out, words);
}

// Each word decoded as JSON: its hex, its format and its fields by name,
// and the row, index and tiles that the text form's headings give it.
TEST_P(DecodeReadsOutput, AsJsonGivesOneObjectPerWordWithItsPlace) {
    const OutputForm& form = GetParam();
    const ScratchFile input(form.input);
    // The form is run once and its output kept in a file, so the text and JSON decodings below
    // read identical input and can be compared line by line.
    const ScratchFile output(tool(form.arguments, ProcessOptions().with_stdin(input.path())).out);
    const auto text = tool({"decode"}, ProcessOptions().with_stdin(output.path()));
    const auto json =
        tool({"decode", "--format", "json"}, ProcessOptions().with_stdin(output.path()));
    EXPECT_EQ(json.exit_status, 0) << json.err;
    const auto objects = lines_of(json.out);
    // Counts the JSON objects used so far. The loop walks the text lines and takes the next object
    // for each word; headings take none, since in JSON their content is repeated in each object.
    std::size_t object = 0;
    std::string row;
    std::vector<int> tiles;  // "# sender row of 780(1440)->0(0)": 780, 1440, 0, 0
    int index = 0;
    for (const std::string& line : lines_of(text.out)) {
        if (line.starts_with("# ")) {
            // The name lies between the leading "# " and the next space: in "# sender row of ..."
            // that space is at 8, and 8 - 2 gives the six letters of "sender".
            row = line.substr(2, line.find(' ', 2) - 2);
            // Indexes count within a row, so they start again at each heading.
            index = 0;
            tiles.clear();
            // Skips the four characters of " of " to reach "780(1440)->0(0)". A heading without
            // tiles would leave no digits to read, and the check on four tiles further down would
            // report it.
            std::string digits = line.substr(line.find(" of ") + 4);
            // Turning all but digits into spaces leaves "780 1440   0 0", which the stream can
            // split. The dash of the arrow goes as well, so it cannot be read as a minus sign.
            std::replace_if(
                digits.begin(), digits.end(), [](char c) { return c < '0' || c > '9'; }, ' ');
            std::istringstream numbers(digits);
            for (int tile = 0; numbers >> tile;) {
                tiles.push_back(tile);
            }
            continue;
        }
        // Guards the subscript on the next line: with fewer objects than words the test must stop
        // here.
        ASSERT_LT(object, objects.size());
        // The ordered variant keeps the members as the tool wrote them. Plain nlohmann::json sorts
        // its keys, and the fields could then not be compared with the text form, which has them
        // in the format's own order.
        const auto decoded = nlohmann::ordered_json::parse(objects[object++]);
        // "40a0008b  delay cycles=139" from the object's members, in order.
        std::string shown =
            decoded["word"].get<std::string>() + "  " + decoded["format"].get<std::string>();
        // The order is relied on below: entries 2 to 5 line up with the four numbers of a heading,
        // so place_keys[2 + i] names tiles[i]. These keys are also left out of the text rebuilt
        // from the fields, because text puts them in the heading.
        const std::vector<std::string> place_keys{"row",
                                                  "index",
                                                  "sender_logical",
                                                  "sender_physical",
                                                  "receiver_logical",
                                                  "receiver_physical"};
        for (const auto& [key, value] : decoded.items()) {
            if (key != "word" && key != "format" &&
                std::find(place_keys.begin(), place_keys.end(), key) == place_keys.end()) {
                // Whatever is neither the word, its format nor its place must be an operand. For
                // numbers dump() gives plain digits, so "cycles":139 becomes " cycles=139".
                shown += " " + key + "=" + value.dump();
            }
        }
        EXPECT_EQ(shown, line);
        // The defaults here and below stand for a missing member and cannot match: each row has a
        // name, and indexes and tiles start at 0, not -1.
        EXPECT_EQ(decoded.value("row", ""), row) << line;
        EXPECT_EQ(decoded.value("index", -1), index++) << line;
        // Must hold before the loop, which uses the number of tiles to subscript place_keys; more
        // than four would run past its end.
        ASSERT_EQ(tiles.size(), 4U) << "every form here names its tiles";
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_EQ(decoded.value(place_keys[2 + i], -1), tiles[i]) << place_keys[2 + i];
        }
    }
    // The loop only proves that no object is missing. This shows that none is left over, and for a
    // form of refusals alone, that there are none at all.
    EXPECT_EQ(object, objects.size());
    // And read back, JSON gives the same objects, and text the same lines.
    const ScratchFile decoded(json.out);
    // The JSON objects carry row, index and tiles, so decoding them again loses nothing: JSON
    // gives itself back, and text can restore even the headings.
    EXPECT_EQ(tool({"decode", "--format", "json"}, ProcessOptions().with_stdin(decoded.path())).out,
              json.out);
    EXPECT_EQ(tool({"decode"}, ProcessOptions().with_stdin(decoded.path())).out, text.out);
}

// Words outside a plan have no row; a row copied without its plan line has
// no tiles.
TEST(Decode, AsJsonNamesOnlyThePlaceTheInputGives) {
    const auto alone = tool({"decode", "41800003", "--format", "json"});
    EXPECT_EQ(alone.out, "{\"word\":\"41800003\",\"format\":\"opening\"}\n");
    // The label before the bracket supplies the row, and the position inside it the index. Two
    // words are enough, so a row need not be complete, and no tile members may be made up.
    const auto copied = tool({"decode", "receiver=[00000001, 41800003]", "--format", "json"});
    EXPECT_EQ(copied.out,
              "{\"word\":\"00000001\",\"format\":\"data\",\"row\":\"receiver\",\"index\":0}\n"
              "{\"word\":\"41800003\",\"format\":\"opening\",\"row\":\"receiver\",\"index\":1}\n");
}

// Used as a topology file with two entries, so logical 0 is on physical 1504 and logical 1 on
// physical 0.
const std::string THE_SENDER_DELAY_REFUSED = "1504 0\n";  // 0 -> 1 fails with Schedule

// In the batch inputs the lines with equal tiles, a count of 0 or receiver 1472 are refused, and
// planned lists what remains in input order. From "0 1 53", "1436 1436 5", "0 1 0", "90 136 1" the
// first and last are left. Refusals stand before, between and after the accepted requests, so
// decode has to carry on past them.
INSTANTIATE_TEST_SUITE_P(
    EveryForm, DecodeReadsOutput,
    ::testing::Values(
        OutputForm{"plan_text", {"plan", "780", "0", "1"}, "", {{780, 0, 1}}},
        OutputForm{"plan_explained", {"plan", "780", "0", "1", "--explain"}, "", {{780, 0, 1}}},
        OutputForm{"plan_json", {"plan", "780", "0", "1", "--format", "json"}, "", {{780, 0, 1}}},
        OutputForm{"plan_json_explained",
                   {"plan", "90", "136", "4148", "--format", "json", "--explain"},
                   "",
                   {{90, 136, 4148}}},
        OutputForm{"plan_refused_explained", {"plan", "5", "5", "53", "--explain"}, "", {}},
        OutputForm{"plan_refused_json", {"plan", "0", "1", "0", "--format", "json"}, "", {}},
        OutputForm{"plan_refused_json_explained",
                   {"plan", "0", "1472", "53", "--format", "json", "--explain"},
                   "",
                   {}},
        OutputForm{"plan_schedule_refused_explained",
                   {"plan", "0", "1", "53", "--topology", "-", "--explain"},
                   THE_SENDER_DELAY_REFUSED,
                   {}},
        OutputForm{"plan_schedule_refused_json",
                   {"plan", "0", "1", "53", "--topology", "-", "--format", "json", "--explain"},
                   THE_SENDER_DELAY_REFUSED,
                   {}},
        OutputForm{"batch_text",
                   {"batch"},
                   "0 1 53\n1436 1436 5\n0 1 0\n90 136 1\n",
                   {{0, 1, 53}, {90, 136, 1}}},
        OutputForm{"batch_json",
                   {"batch", "--format", "json"},
                   "1436 1436 5\n0 1 53\n0 1472 1\n90 136 1\n",
                   {{0, 1, 53}, {90, 136, 1}}},
        OutputForm{"batch_json_of_files",
                   {"batch", "-", "--format", "json"},
                   "780 0 1\n5 5 5\n",
                   {{780, 0, 1}}}),
    [](const auto& case_info) { return case_info.param.name; });

// White space around a field's '=' is the field written close up.
class EncodeSpacing : public ::testing::TestWithParam<std::string> {};

TEST_P(EncodeSpacing, AroundTheEqualsSignGivesTheWordOfTheFieldWrittenClose) {
    // The closely written form is encoded first and serves as the reference, so the test states
    // that the spellings agree without fixing the word's value.
    const auto close = tool({"encode", "send words=10 direction=1 base_word=0"});
    ASSERT_EQ(close.exit_status, 0) << close.err;
    const auto spaced = tool({"encode", GetParam()});
    EXPECT_EQ(spaced.exit_status, 0) << spaced.err;
    EXPECT_EQ(spaced.out, close.out);
}

// Each spelling is a single argument, spaces included. They cover space after, before and on both
// sides of the sign, and a tab; the last one also changes the order of the fields, which must not
// matter.
INSTANTIATE_TEST_SUITE_P(Spellings, EncodeSpacing,
                         ::testing::Values("send words = 10 direction=1 base_word=0",
                                           "send words= 10 direction =1 base_word\t=\t0",
                                           "send base_word =0 words =10 direction= 1"),
                         [](const auto& case_info) {
                             // Named by number, because the spellings contain spaces and equals
                             // signs, which a GoogleTest name may not have.
                             return "case_" + std::to_string(case_info.index);
                         });

// Several plan lines on standard input: each line's rows are headed by its
// own tiles; a row copied without its tiles, on a line after a plan line,
// takes none of that line's.
TEST(Decode, EachPlanLineHeadsItsRowsWithItsOwnTiles) {
    const Topology k410 = Topology::k410();
    // Builds what decode should print for one plan of 53 words. With headed false the words are
    // the same but the headings end after "row", as for a row copied without its tiles.
    const auto rows_of = [&k410](std::uint16_t sender, std::uint16_t receiver, bool headed) {
        const Plan plan = *k410.point_to_point(sender, receiver, 53);
        const std::string tiles = headed ? " of " + std::to_string(sender) + '(' +
                                               std::to_string(*k410.physical(sender)) + ")->" +
                                               std::to_string(receiver) + '(' +
                                               std::to_string(*k410.physical(receiver)) + ')'
                                         : "";
        std::string text;
        for (const auto& [name, row] :
             {std::pair{"sender", plan.sender}, std::pair{"receiver", plan.receiver}}) {
            text += "# " + std::string(name) + " row" + tiles + "\n";
            for (const std::uint32_t word : row) {
                text += std::string(format_decoded_word(decode_word(word)).view()) + "\n";
            }
        }
        return text;
    };
    // Kept in a variable because it is used twice: once whole, then again from "sender=" on, which
    // leaves both rows but cuts off the tiles.
    const std::string second = line_of(k410, 5, 780, 53);
    const ScratchFile lines(line_of(k410, 0, 1, 53) + "\n" + second + "\n" +
                            second.substr(second.find("sender=")) + "\n");
    const auto result = tool({"decode"}, ProcessOptions().with_stdin(lines.path()));
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // The third part tells the two behaviours apart. If decode carried the tiles of the line
    // before over to the copied rows, their headings would read 5 and 780 and the comparison would
    // fail.
    EXPECT_EQ(result.out, rows_of(0, 1, true) + rows_of(5, 780, true) + rows_of(5, 780, false));
}

// A data word is given by its hexadecimal alone, as the help says; a word
// of another format is refused without its mnemonic (EncodeRefuses).
TEST(Encode, ABareWordThatDecodesAsDataIsItself) {
    // Covers full width, a short word with a prefix, a word padded to 16 digits and the largest
    // value. Each comes back as exactly eight digits.
    const auto result = tool({"encode", "00000005", "0x7", "0000000000000001", "ffffffff"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, "00000005\n00000007\n00000001\nffffffff\n");
}

struct BadMnemonic {
    // Passed as one argument with its spaces, which is why each message speaks of argument 1.
    std::string line;
    std::string message;  // after "zarn-exchange: encode: argument 1: "
    friend std::ostream& operator<<(std::ostream& out, const BadMnemonic& c) {
        return out << c.line;
    }
};

class EncodeRefuses : public ::testing::TestWithParam<BadMnemonic> {};

TEST_P(EncodeRefuses, NamingTheMnemonicOrFieldWithStatus2) {
    const auto result = tool({"encode", GetParam().line});
    EXPECT_EQ(result.exit_status, 2);
    // A refused line must leave standard output empty, so no half-built word can be taken for a
    // result.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "zarn-exchange: encode: argument 1: " + GetParam().message + "\n");
}

// Limits are tried just outside their range: 524288 is one more than 524287, 4097 one more than
// 4096, and words=0 one less than 1. In "delay cycles = = 1" the value is what stands between the
// two signs, hence the empty string in the message. When a line holds both word and mnemonic they
// must agree: 40a000bc carries bc, or 188, so it contradicts cycles=189, which is bd.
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
        BadMnemonic{"delay cycles =", "cycles=\"\" is not a decimal number from 0 to 524287"},
        BadMnemonic{"delay cycles = = 1", "cycles=\"\" is not a decimal number from 0 to 524287"},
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

}  // namespace
}  // namespace zarn_exchange
