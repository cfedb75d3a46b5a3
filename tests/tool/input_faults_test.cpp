// The zarn-exchange tool run as a process on input that is hostile, cut short
// or unreadable: whatever it refuses, it refuses with a message naming the
// input, and standard output holds only whole lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "tool.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange {
namespace {

using testing::line_of;
using testing::lines_of;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::ScratchFile;
using testing::Stdout;
using testing::tool;

// Every byte of `out` belongs to a line ended by a line feed.
::testing::AssertionResult whole_lines(const std::string& out) {
    // Empty output passes: a run that prints nothing has left no line unfinished.
    if (out.empty() || out.back() == '\n') {
        return ::testing::AssertionSuccess();
    }
    // With no line feed in `out`, rfind gives npos, and npos + 1 wraps to 0, so the message then
    // quotes the whole output rather than a tail.
    return ::testing::AssertionFailure()
           << "stdout ends in a half-written line: \"" << out.substr(out.rfind('\n') + 1) << '"';
}

// The field widths are the ranges the tool accepts, 0 to 65535 for a tile and 0 to 4294967295 for
// a count, so the largest accepted numbers can be written as a row here.
struct BatchRequest {
    std::uint16_t sender;
    std::uint16_t receiver;
    std::uint32_t count;
};

// One input with its expected outcome. `problem` has to begin with "LINE:COLUMN:", because the
// test cuts the line number out of it; `shown` is used only when `problem` is not empty.
struct HostileBatch {
    std::string name;
    std::string input;
    // A request the planner refuses is listed here as well: it still gets a line on standard
    // output and shows only in the status and in the closing count.
    std::vector<BatchRequest> answered;  // the requests whose lines come out, in order
    // 0 when each request was planned, 1 when the input was well formed but the planner refused a
    // request, 2 when the input itself was refused.
    int status;
    std::string problem;  // after "FILE:", empty when the input is accepted
    std::string shown;    // the line as the message shows it
    // GoogleTest prints a parameter through this operator. The name stands in for the input, which
    // can be a megabyte long or full of NUL bytes.
    friend std::ostream& operator<<(std::ostream& out, const HostileBatch& c) {
        return out << c.name;
    }
};

class HostileBatchInput : public ::testing::TestWithParam<HostileBatch> {};

// The same input as a file argument and on standard input: the message
// names the file or <stdin>.
TEST_P(HostileBatchInput, AnswersWholeLinesThenStopsNamingFileLineAndColumn) {
    const HostileBatch& batch = GetParam();
    const ScratchFile file(batch.input);
    // The tool is run without --topology, so its default has to give the same lines as k410 does
    // here.
    const Topology k410 = Topology::k410();
    std::vector<std::string> expected_lines;
    expected_lines.reserve(batch.answered.size());
    // The expected lines are computed in this process by line_of, not stored as text, so the
    // tool's output is compared with what line_of makes of the same numbers.
    for (const BatchRequest& request : batch.answered) {
        expected_lines.push_back(line_of(k410, request.sender, request.receiver, request.count));
    }
    // One way of handing the input over: the arguments, what standard input is connected to, and
    // the name the message must use for it.
    struct Source {
        std::vector<std::string> arguments;
        std::string stdin_path;
        std::string name;
    };
    // When the file is an argument, standard input is /dev/null, so the requests can only have
    // come from the named file.
    for (const Source& source : {Source{{"batch", file.path()}, "/dev/null", file.path()},
                                 Source{{"batch"}, file.path(), "<stdin>"}}) {
        // Both sources run through the same expectations; the trace tells which of the two a
        // failure belongs to.
        SCOPED_TRACE(source.name);
        const ProcessResult result =
            tool(source.arguments, ProcessOptions().with_stdin(source.stdin_path));
        EXPECT_EQ(result.exit_status, batch.status);
        EXPECT_TRUE(whole_lines(result.out));
        EXPECT_EQ(lines_of(result.out), expected_lines);
        // Without a problem, stderr must be empty exactly when the status is 0. With status 1, as
        // for the request 5 5 53, it must hold text, and that text must start with the planner's
        // refusal.
        if (batch.problem.empty()) {
            // A refusal is counted in one line at the end.
            EXPECT_EQ(result.err.empty(), batch.status == 0) << result.err;
            EXPECT_TRUE(result.err.empty() ||
                        result.err.starts_with("zarn-exchange: batch: the planner refused "))
                << result.err;
        } else {
            EXPECT_EQ(result.err, "zarn-exchange: batch: " + source.name + ':' + batch.problem +
                                      "\n  line " +
                                      batch.problem.substr(0, batch.problem.find(':')) + ": " +
                                      batch.shown + "\n");
        }
    }
}

// std::string(n, c) repeats a single character only. An escape such as \0 is two characters in a
// message, so repeating it needs this loop; zero times gives an empty string.
std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// These endings start with a blank because they follow the closing quote of the token. The
// topology reader's message for a bad tile ends the same way, so the /dev/zero cases below use
// NOT_A_TILE too.
const std::string NOT_A_TILE = " is not a decimal number from 0 to 65535";
const std::string NOT_A_COUNT = " is not a decimal number from 0 to 4294967295";

// Columns count bytes from 1: in "0 1 53", 200000 blanks and "9", the 9 is at 6 + 200000 + 1 =
// 200007. A message quotes at most 32 bytes of a token and 120 of a line, counted before escaping,
// then "...": "0 1 53" and 114 blanks make 120. Ones past the limit are "above" it whatever
// follows, but 40 leading zeros settle nothing about the value, hence "too long". Input holding a
// NUL is built with an explicit length, since a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Batch, HostileBatchInput,
    ::testing::Values(
        // Cut short.
        HostileBatch{
            "last_line_without_line_feed", "0 1 53\n7 0 53", {{0, 1, 53}, {7, 0, 53}}, 0, "", ""},
        HostileBatch{"cut_after_the_receiver",
                     "0 1 53\n0 1",
                     {{0, 1, 53}},
                     2,
                     "2:4: expected SENDER RECEIVER COUNT, found 2 numbers",
                     "0 1"},
        HostileBatch{"cut_after_a_blank",
                     "0 1 53\n0 1 ",
                     {{0, 1, 53}},
                     2,
                     "2:5: expected SENDER RECEIVER COUNT, found 2 numbers",
                     "0 1 "},
        HostileBatch{"cut_after_the_sender",
                     "0 1 53\n0 1 53\n9",
                     {{0, 1, 53}, {0, 1, 53}},
                     2,
                     "3:2: expected SENDER RECEIVER COUNT, found 1 number",
                     "9"},
        // Long lines.
        HostileBatch{"a_million_blanks_between_fields",
                     "0" + std::string(1000000, ' ') + "1 53\n5 5 53\n",
                     {{0, 1, 53}, {5, 5, 53}},
                     1,
                     "",
                     ""},
        HostileBatch{"a_long_line_refused_at_its_end",
                     "0 1 53\n0 1 53" + std::string(200000, ' ') + "9\n",
                     {{0, 1, 53}},
                     2,
                     "2:200007: \"9\" is a fourth field: a request is SENDER RECEIVER COUNT",
                     "0 1 53" + std::string(114, ' ') + "..."},
        HostileBatch{"a_hundred_thousand_digit_count",
                     "0 1 " + std::string(100000, '1') + "\n",
                     {},
                     2,
                     "1:5: COUNT \"" + std::string(32, '1') + "...\" is above 4294967295",
                     "0 1 " + std::string(116, '1') + "..."},
        HostileBatch{"zeros_past_what_is_kept_of_a_number",
                     "0 1 " + std::string(40, '0') + "53\n",
                     {},
                     2,
                     "1:5: COUNT \"" + std::string(32, '0') + "...\" is too long for a number",
                     "0 1 " + std::string(40, '0') + "53"},
        // NUL bytes and other bytes that are no digits.
        HostileBatch{"nul_inside_a_number",
                     std::string("0 1 53\n0\0 1 53\n", 15),
                     {{0, 1, 53}},
                     2,
                     "2:1: SENDER \"0\\0\"" + NOT_A_TILE,
                     "0\\0 1 53"},
        HostileBatch{"a_line_of_nul_bytes",
                     std::string(1000, '\0') + "\n",
                     {},
                     2,
                     "1:1: SENDER \"" + repeated("\\0", 32) + "...\"" + NOT_A_TILE,
                     repeated("\\0", 120) + "..."},
        HostileBatch{"digits_beyond_ascii",
                     "0 1 \xd9\xa1\n",
                     {},
                     2,
                     "1:5: COUNT \"\xd9\xa1\"" + NOT_A_COUNT,
                     "0 1 \xd9\xa1"},
        // Number forms.
        HostileBatch{"plus_sign", "+0 1 53\n", {}, 2, "1:1: SENDER \"+0\"" + NOT_A_TILE, "+0 1 53"},
        HostileBatch{"minus_zero", "0 1 -0\n", {}, 2, "1:5: COUNT \"-0\"" + NOT_A_COUNT, "0 1 -0"},
        HostileBatch{"sign_inside_a_number",
                     "0 1 5-3\n",
                     {},
                     2,
                     "1:5: COUNT \"5-3\"" + NOT_A_COUNT,
                     "0 1 5-3"},
        HostileBatch{"blank_inside_a_number",
                     "0 1 5 3\n",
                     {},
                     2,
                     "1:7: \"3\" is a fourth field: a request is SENDER RECEIVER COUNT",
                     "0 1 5 3"},
        HostileBatch{
            "leading_zeros", "000 0001 0000000000000000000000000053\n", {{0, 1, 53}}, 0, "", ""},
        HostileBatch{"tile_one_past_16_bits",
                     "0 65536 53\n",
                     {},
                     2,
                     "1:3: RECEIVER \"65536\" is above 65535",
                     "0 65536 53"},
        HostileBatch{"count_one_past_32_bits",
                     "0 1 4294967296\n",
                     {},
                     2,
                     "1:5: COUNT \"4294967296\" is above 4294967295",
                     "0 1 4294967296"},
        HostileBatch{"largest_numbers_are_requests",
                     "65535 0 4294967295\n",
                     {{65535, 0, 4294967295U}},
                     1,
                     "",
                     ""},
        // White space.
        HostileBatch{
            "form_feed_vertical_tab_and_crlf_separate", "0\f1\v53\r\n", {{0, 1, 53}}, 0, "", ""},
        HostileBatch{"a_lone_carriage_return_ends_no_line",
                     "0 1 53\r5 5 53\n",
                     {},
                     2,
                     "1:8: \"5\" is a fourth field: a request is SENDER RECEIVER COUNT",
                     "0 1 53\\r5 5 53"}),
    [](const auto& case_info) { return case_info.param.name; });

// One input for decode. There is no status field: the test derives 0 or 2 from whether `problem`
// is empty.
struct HostileWords {
    std::string name;
    std::string input;
    // Words ahead of a bad token are expected even when they share its line, since decode works
    // word by word and not line by line.
    std::vector<std::uint32_t> decoded;  // the words whose lines come out, in order
    std::string problem;                 // after "<stdin>:", empty when accepted
    friend std::ostream& operator<<(std::ostream& out, const HostileWords& c) {
        return out << c.name;
    }
};

class HostileDecodeInput : public ::testing::TestWithParam<HostileWords> {};

// The expected text comes from the library's decode_word and format_decoded_word, so this checks
// how the tool reads, orders and stops, and leaves the correctness of the decoding itself to other
// tests.
TEST_P(HostileDecodeInput, DecodesWholeLinesThenStopsNamingLineAndColumn) {
    const HostileWords& words = GetParam();
    const ScratchFile file(words.input);
    const ProcessResult result = tool({"decode"}, ProcessOptions().with_stdin(file.path()));
    std::vector<std::string> expected_lines;
    expected_lines.reserve(words.decoded.size());
    for (const std::uint32_t word : words.decoded) {
        // The formatted word is a temporary; emplace_back builds a string of its own from the view
        // before the statement ends and the temporary goes.
        expected_lines.emplace_back(format_decoded_word(decode_word(word)).view());
    }
    EXPECT_EQ(result.exit_status, words.problem.empty() ? 0 : 2);
    EXPECT_TRUE(whole_lines(result.out));
    EXPECT_EQ(lines_of(result.out), expected_lines);
    // Unlike batch, decode adds no second line showing the input, so the message ends right after
    // the problem.
    EXPECT_EQ(result.err, words.problem.empty()
                              ? ""
                              : "zarn-exchange: decode: <stdin>:" + words.problem + "\n");
}

// Shared with the /dev/zero case for decode below, which has to be refused in the same words.
const std::string NOT_A_WORD = " is not a hexadecimal word (1 to 8 hex digits, 0x optional)";

// "4180" at the very end of the input is a complete word although no line feed follows. In the
// long line the 8 digits and 100000 blanks put "zz" at column 100009. Nine digits are refused for
// their length, and so is the run of 100000 ones, of which the message quotes 32.
INSTANTIATE_TEST_SUITE_P(
    Decode, HostileDecodeInput,
    ::testing::Values(
        HostileWords{"word_cut_at_the_end_of_input", "41800003 4180", {0x41800003, 0x4180}, ""},
        HostileWords{"nul_inside_a_word",
                     std::string("41800003\n4180\0\n", 15),
                     {0x41800003},
                     "2:1: \"4180\\0\"" + NOT_A_WORD},
        HostileWords{"a_long_line_refused_at_its_end",
                     "41800003" + std::string(100000, ' ') + "zz\n",
                     {0x41800003},
                     "1:100009: \"zz\"" + NOT_A_WORD},
        HostileWords{"a_hundred_thousand_digit_word",
                     "1 " + std::string(100000, '1'),
                     {1},
                     "1:3: \"" + std::string(32, '1') + "...\"" + NOT_A_WORD},
        HostileWords{"nine_digits", "123456789\n", {}, "1:1: \"123456789\"" + NOT_A_WORD},
        HostileWords{"minus_sign", "-1\n", {}, "1:1: \"-1\"" + NOT_A_WORD}),
    [](const auto& case_info) { return case_info.param.name; });

// ---- input that cannot be read ----

enum class Unreadable {
    ReadFails,   // opens, but reading fails: /proc/self/mem at offset 0 gives EIO
    Directory,   // opens, but reading gives EISDIR
    NoPermission,  // mode 000, read by a user that is not root
};

// A command line with a place for the unreadable file. Only an argument that is exactly "FILE" is
// replaced, so the word must stand alone and not be part of a longer argument.
struct ReadingCommand {
    std::vector<std::string> arguments;  // "FILE" stands for the unreadable file
    // Ends in ": ", because the problem text is appended to it directly.
    std::string context;                 // what the message starts with
    friend std::ostream& operator<<(std::ostream& out, const ReadingCommand& c) {
        return out << ::testing::PrintToString(c.arguments);
    }
};

// Each kind of unreadable file is paired with each command, which gives 3 x 4 = 12 cases.
class UnreadableInput : public ::testing::TestWithParam<std::tuple<Unreadable, ReadingCommand>> {};

// The switch prepares a path that cannot be read and the system's text for it; the rest puts the
// path into the command, runs it and compares the whole message. "cannot read" against "cannot
// open" tells whether the open had succeeded before the failure.
TEST_P(UnreadableInput, IsRefusedWithStatus2NamingTheFileAndTheSystemsText) {
    const auto& [kind, command] = GetParam();
    const ScratchFile scratch("0 1 53\n");
    // Stays empty unless the test runs as root and needs another user. It is declared outside the
    // switch because the run below picks its runner by it and needs its directory to exist still.
    std::optional<testing::ToolAsUser> as_nobody;
    std::string path;
    std::string problem;
    switch (kind) {
    case Unreadable::ReadFails:
        path = "/proc/self/mem";
        // F_OK asks only whether the path exists. A system without /proc cannot produce this
        // failure, so the case is skipped there instead of failing.
        if (::access(path.c_str(), F_OK) != 0) {
            GTEST_SKIP() << path << ": " << std::strerror(errno) << " (no /proc mounted here)";
        }
        problem = "cannot read /proc/self/mem: Input/output error";
        break;
    case Unreadable::Directory:
        path = ::testing::TempDir();
        problem = "cannot read " + path + ": Is a directory";
        break;
    case Unreadable::NoPermission:
        path = scratch.path();
        // The effective user is the one file permissions are checked against, so that is the one
        // asked for.
        if (::geteuid() == 0) {
            // Root reads any file: be nobody, with the tool and the file
            // where nobody can reach them.
            as_nobody.emplace(65534, 65534);
            // Becoming the other user depends on the machine; when it cannot be arranged, nothing
            // about the tool has been shown, hence a skip.
            if (!as_nobody->problem().empty()) {
                GTEST_SKIP() << "user 65534 cannot run the tool: " << as_nobody->problem();
            }
            path = as_nobody->directory() + "/unreadable";
            // The stream is a temporary, closed at the end of this statement, so the content is
            // written before chmod takes the permissions away.
            std::ofstream(path) << "0 1 53\n";
        }
        // Mode 0 shuts out the owner as well, so a user who is not root cannot open even a file of
        // their own.
        ASSERT_EQ(::chmod(path.c_str(), 0), 0) << path << ": " << std::strerror(errno);
        problem = "cannot open " + path + ": Permission denied";
        break;
    }
    // A copy, since the parameter is const and FILE has to be overwritten.
    std::vector<std::string> arguments = command.arguments;
    for (std::string& argument : arguments) {
        if (argument == "FILE") {
            argument = path;
        }
    }
    const ProcessResult result = as_nobody ? as_nobody->run(arguments) : tool(arguments);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    // For a plan with an unreadable topology this is "zarn-exchange: plan: topology: cannot read
    // /proc/self/mem: Input/output error" and a line feed: program, context, problem.
    EXPECT_EQ(result.err, "zarn-exchange: " + command.context + problem + "\n");
}

// GoogleTest wants unique names of letters, digits and underscores. The kind alone would repeat
// for each command, so the index is added: index 5 is the directory with the second command,
// "directory_case_5".
std::string unreadable_case_name(
    const ::testing::TestParamInfo<std::tuple<Unreadable, ReadingCommand>>& case_info) {
    // Indexed by the value of the enumerator, so the order must be that of Unreadable, and a new
    // kind needs a name here and a larger array.
    const std::array<const char*, 3> kinds{"read_fails", "directory", "no_permission"};
    return std::string(kinds[static_cast<std::size_t>(std::get<0>(case_info.param))]) + "_case_" +
           std::to_string(case_info.index);
}

// The context tells two roles of a file apart: the same path is reported after "batch: " as the
// requests and after "batch: topology: " as the topology.
INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableInput,
    ::testing::Combine(
        ::testing::Values(Unreadable::ReadFails, Unreadable::Directory, Unreadable::NoPermission),
        ::testing::Values(
            ReadingCommand{{"batch", "FILE"}, "batch: "},
            ReadingCommand{{"batch", "--topology", "FILE"}, "batch: topology: "},
            ReadingCommand{{"plan", "0", "1", "53", "--topology", "FILE"}, "plan: topology: "},
            ReadingCommand{{"map", "--from", "0", "--topology", "FILE"}, "map: topology: "})),
    unreadable_case_name);

// Here `err` is the complete text of stderr with its final line feed, unlike the partial `problem`
// of the structs above.
struct StdinCase {
    std::string name;
    std::vector<std::string> arguments;
    std::string stdin_path;  // empty: closed
    int status;
    std::string err;
    friend std::ostream& operator<<(std::ostream& out, const StdinCase& c) { return out << c.name; }
};

class ToolStandardInput : public ::testing::TestWithParam<StdinCase> {};

// A closed descriptor 0 is held open on /dev/null, which reads as empty: a
// command that reads it says that it is closed, as for a closed output,
// instead of answering an input it never had.
TEST_P(ToolStandardInput, ClosedOrUnreadableIsNamed) {
    // The path goes to with_stdin as it stands, so closed and unreadable inputs share this one
    // body and differ only in their rows.
    const ProcessResult result =
        tool(GetParam().arguments, ProcessOptions().with_stdin(GetParam().stdin_path));
    EXPECT_EQ(result.exit_status, GetParam().status);
    // Nothing may be printed before the refusal: a caller reading only standard output must not
    // take an input that failed for one that was answered.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, GetParam().err);
}

// "-" names standard input both as the batch file and as the topology, and the message calls it
// <stdin> in either role. "/" is a directory: it can be opened for reading, and only the read
// fails, so the text is the system's and not the one for a closed input.
INSTANTIATE_TEST_SUITE_P(
    Commands, ToolStandardInput,
    ::testing::Values(
        StdinCase{"decode_closed",
                  {"decode"},
                  "",
                  2,
                  "zarn-exchange: decode: cannot read <stdin>: standard input is closed\n"},
        StdinCase{"encode_closed",
                  {"encode"},
                  "",
                  2,
                  "zarn-exchange: encode: cannot read <stdin>: standard input is closed\n"},
        StdinCase{"batch_closed",
                  {"batch"},
                  "",
                  2,
                  "zarn-exchange: batch: cannot read <stdin>: standard input is closed\n"},
        StdinCase{"batch_dash_closed",
                  {"batch", "-"},
                  "",
                  2,
                  "zarn-exchange: batch: cannot read <stdin>: standard input is closed\n"},
        StdinCase{"where_closed",
                  {"where"},
                  "",
                  2,
                  "zarn-exchange: where: cannot read <stdin>: standard input is closed\n"},
        StdinCase{"topology_closed",
                  {"plan", "0", "1", "53", "--topology", "-"},
                  "",
                  2,
                  "zarn-exchange: plan: topology: cannot read <stdin>: standard input is "
                  "closed\n"},
        StdinCase{"decode_directory",
                  {"decode"},
                  "/",
                  2,
                  "zarn-exchange: decode: cannot read <stdin>: Is a directory\n"},
        StdinCase{"batch_directory",
                  {"batch"},
                  "/",
                  2,
                  "zarn-exchange: batch: cannot read <stdin>: Is a directory\n"}),
    [](const auto& case_info) { return case_info.param.name; });

// `count` is the number of NUL bytes quoted, not of characters: nul_escapes(32) is 64 characters
// long.
std::string nul_escapes(std::size_t count) { return repeated("\\0", count); }

// No status field, as each of these inputs is refused with 2.
struct EndlessCase {
    std::string name;
    std::vector<std::string> arguments;
    // /dev/null in the rows that name /dev/zero as an argument, so that the endless input reaches
    // the tool by one way only.
    std::string stdin_path;
    std::string err;
    friend std::ostream& operator<<(std::ostream& out, const EndlessCase& c) {
        return out << c.name;
    }
};

class EndlessInput : public ::testing::TestWithParam<EndlessCase> {};

// /dev/zero never ends and never has a line feed: a token of NUL bytes must
// be refused as soon as it is known to be bad, not at its end.
TEST_P(EndlessInput, OfNulBytesIsRefusedWithoutWaitingForItsEnd) {
    const ProcessResult result =
        tool(GetParam().arguments, ProcessOptions().with_stdin(GetParam().stdin_path));
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    // The quoted token and line are cut at 32 and 120 bytes and end in "...", though neither has
    // an end: the tool needs to know only that more follows.
    EXPECT_EQ(result.err, GetParam().err);
}

// The batch rows need 120 bytes of the line for their second message line, so the tool has to read
// a little past the token's first bad byte, but by a bounded amount. The topology and decode
// messages quote only the token.
INSTANTIATE_TEST_SUITE_P(
    DevZero, EndlessInput,
    ::testing::Values(
        EndlessCase{"batch_file",
                    {"batch", "/dev/zero"},
                    "/dev/null",
                    "zarn-exchange: batch: /dev/zero:1:1: SENDER \"" + nul_escapes(32) + "...\"" +
                        NOT_A_TILE + "\n  line 1: " + nul_escapes(120) + "...\n"},
        EndlessCase{"batch_stdin",
                    {"batch"},
                    "/dev/zero",
                    "zarn-exchange: batch: <stdin>:1:1: SENDER \"" + nul_escapes(32) + "...\"" +
                        NOT_A_TILE + "\n  line 1: " + nul_escapes(120) + "...\n"},
        EndlessCase{"topology",
                    {"plan", "0", "1", "53", "--topology", "/dev/zero"},
                    "/dev/null",
                    "zarn-exchange: plan: topology: /dev/zero:1:1: \"" + nul_escapes(32) + "...\"" +
                        NOT_A_TILE + "\n"},
        EndlessCase{"decode_stdin",
                    {"decode"},
                    "/dev/zero",
                    "zarn-exchange: decode: <stdin>:1:1: \"" + nul_escapes(32) + "...\"" +
                        NOT_A_WORD + "\n"}),
    [](const auto& case_info) { return case_info.param.name; });

// ---- control bytes quoted in messages ----

// A place where a message quotes what it was given. BYTE in an argument or
// the input stands for the control byte; FILE, for a file whose name holds it
// and whose content is `input`.
struct QuotingSite {
    // Becomes the GoogleTest case name, so it is limited to letters, digits and underscores.
    std::string name;
    std::vector<std::string> arguments;
    // Whether this contains BYTE also decides if the NUL byte is tried: a site without it passes
    // the byte through an argument or a file name, and neither can hold a NUL.
    std::string input;
    std::string separators;  // bytes read there between tokens, so never quoted
    // Refused input gives 2. The row for a topology read by where sets 1 instead.
    int status = 2;
    friend std::ostream& operator<<(std::ostream& out, const QuotingSite& c) {
        return out << c.name;
    }
};

class ControlBytesInMessages : public ::testing::TestWithParam<QuotingSite> {};

// Replaces each `mark` in a copy of the text. The search goes on behind the inserted bytes, so
// they are never searched themselves: in "plBYTEan" the mark is at 2 and, with a tab put in, the
// search resumes at 3. `mark` must not be empty, or it would match at each position and the loop
// would not end.
std::string with_byte(std::string text, std::string_view mark, const std::string& byte) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
        text.replace(at, mark.size(), byte);
        at += byte.size();
    }
    return text;
}

// A terminal reads control characters as commands: every one that bad input
// brings into a message is shown escaped, as \0, \t, \r or \xNN. So are the
// C1 controls U+0080 to U+009F (two bytes each in UTF-8), which some
// terminals obey as well, though other characters beyond ASCII are kept.
TEST_P(ControlBytesInMessages, AreShownEscaped) {
    const QuotingSite& site = GetParam();
    // Strings rather than chars, because a C1 control is two bytes in UTF-8. With 32 controls
    // below 0x20, DEL and both ends of the C1 range, a site is run up to 35 times.
    std::vector<std::string> controls;
    for (unsigned char byte = 0; byte < 0x20; ++byte) {
        // The count and character form makes a string of length 1 even for NUL, which a C string
        // could not carry.
        controls.emplace_back(1, static_cast<char>(byte));
    }
    controls.emplace_back("\x7f");
    controls.emplace_back("\xc2\x80");  // U+0080
    controls.emplace_back("\xc2\x9f");  // U+009F
    const bool through_arguments = site.input.find("BYTE") == std::string::npos;
    for (const std::string& byte : controls) {
        // For the two C1 strings this is 0xc2, the lead byte, so they match none of the special
        // cases below and take the \xNN form.
        const auto value = static_cast<unsigned char>(byte[0]);
        if (value == 0 && through_arguments) {
            continue;  // no argument can hold a NUL byte
        }
        std::string escaped;
        // Byte by byte, so U+0080 is expected as \xc2\x80, eight characters. The cast matters
        // where char is signed: 0xc2 would otherwise be widened to a negative int and printed with
        // more digits than two.
        for (const char c : byte) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            escaped += hex;
        }
        // Only NUL, tab and carriage return have short forms; a line feed is expected as \x0a.
        const std::string shown = value == 0      ? "\\0"
                                  : value == '\t' ? "\\t"
                                  : value == '\r' ? "\\r"
                                                  : escaped;
        SCOPED_TRACE("byte " + shown);

        // The control byte goes raw into a real file name; the process id keeps test runs side by
        // side from using the same one.
        const std::string file_path =
            ::testing::TempDir() + "zarn_name" + byte + "_" + std::to_string(::getpid());
        std::vector<std::string> arguments;
        bool has_file = false;
        for (const std::string& argument : site.arguments) {
            has_file = has_file || argument == "FILE";
            // FILE must be the whole argument, while BYTE is replaced wherever it occurs inside
            // one.
            arguments.push_back(argument == "FILE" ? file_path : with_byte(argument, "BYTE", byte));
        }
        const ScratchFile input(with_byte(site.input, "BYTE", byte));
        // ScratchFile chooses its own name, so the finished file is moved to the one holding the
        // control byte.
        if (has_file) {
            ASSERT_EQ(std::rename(input.path().c_str(), file_path.c_str()), 0);
        }
        // A site with FILE gets its input through that file and an empty standard input; the
        // others get the input on standard input, whether or not their command reads it.
        const ProcessResult result =
            tool(arguments, ProcessOptions().with_stdin(has_file ? "/dev/null" : input.path()));
        // Moved back to the path `input` knows before `input` goes out of scope, so that no file
        // with a control byte in its name stays behind.
        if (has_file) {
            std::rename(file_path.c_str(), input.path().c_str());
        }

        // A line feed is allowed, as messages end in one. Bytes from 0x80 up are allowed too,
        // because characters beyond ASCII may be shown as they are; that is why C1 controls need a
        // check of their own.
        const auto raw_control = [](char c) {
            return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == '\x7f';
        };
        // Searched for as the two-byte pair: 0xc2 alone also begins harmless characters, which a
        // message may keep.
        if (byte.size() > 1) {
            EXPECT_EQ(result.err.find(byte), std::string::npos) << "a raw C1 control";
        }
        std::string seen;  // the message for our own failure reports, control bytes as <NN>
        for (const char c : result.err) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02x>", static_cast<unsigned char>(c));
            seen += raw_control(c) ? std::string(hex) : std::string(1, c);
        }
        EXPECT_EQ(result.exit_status, site.status) << seen;
        EXPECT_TRUE(result.err.ends_with('\n')) << seen;
        // This cannot notice a quoted line feed left raw, since raw_control lets it pass; the
        // search for \x0a below does, at sites where a line feed is no separator.
        EXPECT_FALSE(std::ranges::any_of(result.err, raw_control))
            << "raw control bytes in: " << seen;
        // A separator splits the token and so is not quoted: with a tab, "41BYTEzz" is read as
        // "41" and "zz", and the refusal of "zz" shows no tab. The status and the absence of raw
        // controls are still checked. Two-byte controls separate nothing and must be shown at each
        // site.
        if (byte.size() > 1 || site.separators.find(byte[0]) == std::string::npos) {
            EXPECT_NE(result.err.find(shown), std::string::npos) << seen;
        }
    }
}

// Batch lists only the line feed as a separator, because its message shows the whole line: a tab
// between two fields appears there as \t although it belongs to no token.
INSTANTIATE_TEST_SUITE_P(
    EachQuotingMessage, ControlBytesInMessages,
    ::testing::Values(
        QuotingSite{"command", {"plBYTEan"}, "", ""},
        QuotingSite{"help_topic", {"help", "plBYTEan"}, "", ""},
        QuotingSite{"option", {"plan", "0", "1", "53", "--formBYTEat", "json"}, "", ""},
        QuotingSite{"option_value", {"plan", "0", "1", "53", "--format", "jsBYTEon"}, "", ""},
        QuotingSite{"log_level", {"plan", "0", "1", "53", "--log", "deBYTEbug"}, "", ""},
        QuotingSite{"map_window", {"map", "--metric", "logical", "--rows", "1BYTE"}, "", ""},
        QuotingSite{"plan_argument", {"plan", "0", "1BYTE", "53"}, "", ""},
        QuotingSite{"where_argument", {"where", "1BYTE"}, "", ""},
        QuotingSite{"decode_argument", {"decode", "41BYTEzz"}, "", " \t\n\v\f\r"},
        QuotingSite{"encode_argument", {"encode", "openingBYTEx"}, "", " \t\n\v\f\r"},
        QuotingSite{"batch_line", {"batch"}, "0 1BYTEx 53\n", "\n"},
        QuotingSite{"decode_line", {"decode"}, "41BYTEzz\n", " \t\n\v\f\r"},
        QuotingSite{"encode_line", {"encode"}, "openingBYTEx\n", " \t\n\v\f\r"},
        QuotingSite{"topology_line",
                    {"plan", "0", "1", "53", "--topology", "-"},
                    "0 2BYTEx\n",
                    " \t\n\v\f\r"},
        QuotingSite{"missing_file", {"batch", "noBYTEsuch"}, "", ""},
        QuotingSite{
            "missing_topology", {"plan", "0", "1", "53", "--topology", "noBYTEsuch"}, "", ""},
        QuotingSite{"batch_file_name", {"batch", "FILE"}, "0 1 x\n", ""},
        QuotingSite{
            "topology_file_name", {"plan", "0", "1", "53", "--topology", "FILE"}, "0 0\n", ""},
        QuotingSite{"topology_in_where", {"where", "5", "--topology", "FILE"}, "0 1\n", "", 1}),
    [](const auto& case_info) { return case_info.param.name; });

// A reader that goes away while requests keep coming: the batch must stop
// reading at once, not plan on into a closed pipe. Its input is a FIFO fed
// for as long as anyone reads it.
TEST(ToolReaderGone, StopsAnEndlessBatchAtOnceWithStatus141) {
    const std::string fifo = ::testing::TempDir() + "zarn_endless_" + std::to_string(::getpid());
    ::unlink(fifo.c_str());
    // A leftover of the same name would make mkfifo fail, which is why it is unlinked first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);

    // Our own writes to the FIFO fail with EPIPE when the tool has gone.
    struct sigaction ignore {};
    // Keeps the disposition found here, so that tests run later in this process get it back.
    struct sigaction previous {};
    // By default SIGPIPE would end the whole test process at the first write after the tool has
    // gone. It is ignored before the writer starts, so no write can come too early.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);

    constexpr std::uint64_t LIMIT = 256ULL << 20;  // the writer gives up here
    std::atomic<std::uint64_t> written{0};
    // A thread of its own, because opening a FIFO for writing blocks until a reader opens it, and
    // the tool is only started further down.
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for the tool to open it
        if (fd < 0) {
            return;
        }
        std::string block;
        // Whole requests of 7 bytes until 65536 is reached: 9363 of them, 65541 bytes, so a block
        // ends with a complete line.
        while (block.size() < std::size_t{64} * 1024) {
            block += "0 1 53\n";
        }
        while (written.load() < LIMIT) {
            const ssize_t n = ::write(fd, block.data(), block.size());
            if (n < 0) {
                // An interrupted write has written nothing and is repeated. Other errors end the
                // loop, above all EPIPE, the expected way out once the tool has closed its end.
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            // Counts what the FIFO took, which can be more than the tool read, by as much as the
            // FIFO still holds.
            written += static_cast<std::uint64_t>(n);
        }
        ::close(fd);
    });
    // Runs while the writer feeds the FIFO; standard output is a pipe that nobody reads, so the
    // tool's writes fail while its input goes on.
    const ProcessResult result =
        tool({"batch"}, ProcessOptions().with_stdout(Stdout::BrokenPipe).with_stdin(fifo));
    // Joined before SIGPIPE is restored: a write still under way would otherwise raise the signal
    // with its old disposition. It also makes the byte count final.
    writer.join();
    ::sigaction(SIGPIPE, &previous, nullptr);
    ::unlink(fifo.c_str());

    // The tool must end by its own exit and not be killed: 141 is 128 + 13, the status a shell
    // reports for a death by SIGPIPE, returned here as an ordinary status.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 141);
    // A reader that leaves early, as `head` does in a pipeline, is no error worth a message.
    EXPECT_EQ(result.err, "");
    // A piece of input or two, and what the FIFO holds.
    EXPECT_LT(written.load(), 4ULL << 20) << "the batch read on after its reader had gone";
}

}  // namespace
}  // namespace zarn_exchange
