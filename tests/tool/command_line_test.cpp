// The command line of zarn-exchange: bad arguments and options with their
// messages, the help of every command, and --log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

#include "cli/completion.hpp"
#include "cli/help.hpp"
#include "cli/man_page.hpp"
#include "cli/parser.hpp"
#include "cli/run.hpp"
#include "commands/registry.hpp"
#include "io/exit_status.hpp"
#include "text/escape.hpp"
#include "tool.hpp"
#include "zarn_exchange/bulk.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange {
namespace {

using testing::ProcessOptions;
using testing::ScratchFile;
using testing::tool;

// One refused command line. The arguments leave out the program's name, and the message is looked
// for anywhere in stderr, so a row may stop early (`map: --to is not used by --metric physical`
// leaves out the reason) or run over a line end with `\n`.
struct BadArguments {
    std::vector<std::string> arguments;
    std::string message;  // a part of what stderr must say
    // GoogleTest prints a failed parameter through this operator. The cases are named by index
    // alone, so the message is what tells which row `case_7` is.
    friend std::ostream& operator<<(std::ostream& out, const BadArguments& c) {
        return out << c.message;
    }
};

class ToolBadArguments : public ::testing::TestWithParam<BadArguments> {};

// A refusal is checked on three sides: the status, an empty standard output, so that a script
// reading it gets no half result, and the text on stderr. The status is a literal here, so a
// changed exit value fails the test instead of following the constant.
TEST_P(ToolBadArguments, NameTheArgumentWithStatus2AndPrintNothing) {
    const auto result = tool(GetParam().arguments);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    // Anchored at the start, so a warning or diagnostic line written ahead of the refusal fails
    // the case.
    EXPECT_TRUE(result.err.starts_with("zarn-exchange: ")) << result.err;
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

// Long tokens are quoted up to 32 characters and then `...`: 41 nines show as 32 nines and are
// still called above the limit, while 32 zeros and a 5, 33 characters in all, are too long for a
// number although their value is 5. The `--rows` row differs: its 36 characters are quoted whole.
// A row put in the middle renumbers the `case_N` names of the rows after it.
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
                     "plan: COUNT \"" + std::string(32, '9') + "...\" is above 4294967295"},
        // Longer than a reader keeps of a token, whatever its leading zeros.
        BadArguments{
            {"where", std::string(32, '0') + "5"},
            "where: PHYSICAL \"" + std::string(32, '0') + "...\" is too long for a number"},
        BadArguments{{"map", "--from", "0", "--count", std::string(33, '0')},
                     "map: --count \"" + std::string(32, '0') + "...\" is too long for a number"},
        BadArguments{{"map", "--metric", "logical", "--rows", std::string(33, '0') + "..1"},
                     "map: --rows \"" + std::string(33, '0') + "..1\" is not A..B"},
        // Printable beyond ASCII, an argument reads as typed, as a file's name does.
        BadArguments{{"plan", "0", "1", "\xef\xbc\x95"},
                     "plan: COUNT \"\xef\xbc\x95\" is not a decimal number from 0 to 4294967295"},
        BadArguments{{"where", "\xc3\xa9"}, "where: PHYSICAL \"\xc3\xa9\" is not a number"},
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
            "'--format' is an option of plan, batch, check, decode, where and map: give it after "
            "the command"},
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
            "no command given: the commands are plan, batch, check, decode, encode, where, map and "
            "help"},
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
        // A metric of the tile alone takes no transfer to map.
        BadArguments{{"map", "--metric", "logical", "--from", "90"},
                     "map: --from is not used by --metric logical: the logical tile is a value of "
                     "the tile alone"},
        BadArguments{{"map", "--to", "3", "--metric", "physical"},
                     "map: --to is not used by --metric physical"},
        BadArguments{{"map", "--metric", "physical", "--count", "5"},
                     "map: --count is not used by --metric physical"},
        // Nor do the forms other than SVG write labels.
        BadArguments{{"map", "--from", "90", "--labels"},
                     "map: --labels is not used by --format text: only the SVG picture writes "
                     "each tile's value in its cell"},
        BadArguments{{"map", "--from", "90", "--labels", "--format", "csv"},
                     "map: --labels is not used by --format csv"},
        BadArguments{{"map", "--metric", "logical", "--format", "json", "--labels"},
                     "map: --labels is not used by --format json"},
        BadArguments{{"map", "--metric", "logical", "--rows", "3..2"},
                     "map: --rows \"3..2\" is not A..B (or A) with 0 <= A <= B <= 31"},
        BadArguments{{"map", "--metric", "logical", "--positions", "64"},
                     "map: --positions \"64\" is not A..B"},
        BadArguments{{"where", "65536"}, "where: PHYSICAL \"65536\" is above 65535"},
        BadArguments{{"where", "0x"},
                     "where: PHYSICAL \"0x\" is not a number from 0 to 65535 (decimal, or "
                     "hexadecimal after 0x)"},
        BadArguments{{"where", "0x10000"}, "where: PHYSICAL \"0x10000\" is above 65535"},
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
        BadArguments{{"batch", "plan"}, "batch: cannot open plan: No such file or directory"},
        // An option where a value was due is a value forgotten.
        BadArguments{{"map", "--count", "--from", "3"},
                     "map: --count needs a value: --count WORDS"},
        // Values take any case, commands do not, but are named.
        BadArguments{{"PLAN", "0", "1", "53"}, "'PLAN' is not a command; did you mean 'plan'?"},
        BadArguments{{"help", "Map"}, "help: 'Map' is not a command; did you mean 'map'?"},
        BadArguments{{"plan", "0", "1", "53", "--EXPLAIN"},
                     "plan: unknown option '--EXPLAIN'; did you mean '--explain'?"}),
    [](const auto& case_info) { return "case_" + std::to_string(case_info.index); });

// One spelling of a count, used both as an argument and inside a request line.
struct NumberText {
    // Becomes the test's name, so it must be unique in the table and hold letters, digits and
    // underscores alone, as GoogleTest requires.
    const char* name;
    std::string text;
    friend std::ostream& operator<<(std::ostream& out, const NumberText& c) {
        return out << c.name;
    }
};

// The refusal of a message, from the name of what was refused to the line's end.
std::string refusal_of(const std::string& err) {
    // Cutting at COUNT drops whatever the two commands put before it: `plan: COUNT "5.0" is not
    // ...` becomes `COUNT "5.0" is not ...`. Text without COUNT comes back whole, so two accepted
    // runs are compared on their full stderr. If no line feed follows, the length is larger than
    // what is left and `substr` stops at the end.
    const std::size_t start = err.find("COUNT");
    return start == std::string::npos ? err : err.substr(start, err.find('\n', start) - start);
}

class OneNumberRule : public ::testing::TestWithParam<NumberText> {};

// A count given as an argument is read as the same count in a request line:
// planned or refused alike, and refused in the same words.
TEST_P(OneNumberRule, AnArgumentIsReadAsARequestLineReadsIt) {
    const std::string& text = GetParam().text;
    // The file holds a single request with the same sender, receiver and count as the arguments
    // below, so any difference between the two runs comes from how the count was read.
    const ScratchFile request("0 1 " + text + "\n");
    const auto argument = tool({"plan", "0", "1", text});
    const auto line = tool({"batch", request.path()});
    EXPECT_EQ(argument.exit_status, line.exit_status);
    EXPECT_EQ(argument.out, line.out);
    EXPECT_EQ(refusal_of(argument.err), refusal_of(line.err));
}

// The lengths lie around the 32 characters kept of a token: 30 zeros and `53` make 32, 31 zeros
// make 33, and 198 make 200. A row does not say whether its count is planned or refused; the test
// asks just that both ways agree.
INSTANTIATE_TEST_SUITE_P(
    Lengths, OneNumberRule,
    ::testing::Values(NumberText{"plain", "53"},
                      NumberText{"zeros_to_32_characters", std::string(30, '0') + "53"},
                      NumberText{"zeros_to_33_characters", std::string(31, '0') + "53"},
                      NumberText{"zeros_to_200_characters", std::string(198, '0') + "53"},
                      NumberText{"too_large_in_32", std::string(32, '9')},
                      NumberText{"too_large_past_32", std::string(41, '9')},
                      NumberText{"not_a_number_past_32", std::string(40, '0') + "x"},
                      NumberText{"fullwidth_digit", "\xef\xbc\x95"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Every option that takes a value, as a command takes it: the arguments
// that make the command well formed without it, and a value it accepts.
struct ValueOption {
    // The first element must be the command's name: the printer, the case names and the table
    // check below read it from there.
    std::vector<std::string> command;
    // Written with its two leading dashes, which the case name cuts off by position.
    std::string option;
    // Used in the `--opt= VALUE` form alone, where it stands as a separate argument that the
    // option must not swallow.
    std::string value;
    friend std::ostream& operator<<(std::ostream& out, const ValueOption& c) {
        return out << c.command.front() << ' ' << c.option;
    }
};

// Built on the first call and returned by reference, so the parameterised test and the
// completeness check read the same rows. A command and option pair makes a case name, so it may
// appear once. `/dev/null` serves as a file that exists and reads as empty.
const std::vector<ValueOption>& value_options() {
    static const std::vector<ValueOption> options{
        {{"plan", "0", "1", "53"}, "--log", "debug"},
        {{"plan", "0", "1", "53"}, "--format", "json"},
        {{"plan", "0", "1", "53"}, "--topology", "/dev/null"},
        {{"batch", "/dev/null"}, "--format", "json"},
        {{"batch", "/dev/null"}, "--topology", "/dev/null"},
        {{"check", "/dev/null"}, "--format", "json"},
        {{"check", "/dev/null"}, "--topology", "/dev/null"},
        {{"decode", "41800003"}, "--format", "json"},
        {{"where", "0"}, "--format", "json"},
        {{"where", "0"}, "--topology", "/dev/null"},
        {{"map", "--metric", "logical"}, "--from", "3"},
        {{"map", "--metric", "logical"}, "--to", "3"},
        {{"map", "--from", "0"}, "--count", "53"},
        {{"map", "--from", "0"}, "--metric", "direction"},
        {{"map", "--from", "0"}, "--format", "csv"},
        {{"map", "--from", "0"}, "--rows", "0..1"},
        {{"map", "--from", "0"}, "--positions", "0..3"},
        {{"map", "--from", "0"}, "--topology", "/dev/null"},
    };
    return options;
}

class ToolValueOptions : public ::testing::TestWithParam<ValueOption> {};

// An empty value is no value: refused with status 2, naming the option,
// written `--opt ''`, `--opt=`, or with the option last or before another
// option; `--opt=` never takes the next argument as its value.
TEST_P(ToolValueOptions, RefuseAnEmptyOrMissingValueNamingTheOption) {
    const ValueOption& given = GetParam();
    // The text shared by all five forms, so an empty value and a missing one have to be reported
    // in the same words.
    const std::string needs = given.option + " needs a value";
    const std::string equals = given.option + "=";
    // For `--count` with the value 53 these are `--count ''`, `--count=`, `--count= 53`, `--count`
    // at the end, and `--count --help`. In the third, a parser that took 53 as the value would not
    // ask for one; in the last, a parser that obeyed `--help` would print help on stdout, which
    // the test requires to be empty.
    const std::vector<std::vector<std::string>> forms{{given.option, ""},
                                                      {equals},
                                                      {equals, given.value},
                                                      {given.option},
                                                      {given.option, "--help"}};
    for (const std::vector<std::string>& form : forms) {
        // A fresh copy for each form, with the form at the end, so that a lone option really is
        // the last argument.
        std::vector<std::string> arguments = given.command;
        arguments.insert(arguments.end(), form.begin(), form.end());
        const auto result = tool(arguments);
        const std::string shown = ::testing::PrintToString(form);
        EXPECT_EQ(result.exit_status, 2) << shown << result.err;
        EXPECT_EQ(result.out, "") << shown;
        EXPECT_NE(result.err.find(needs), std::string::npos) << shown << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, ToolValueOptions, ::testing::ValuesIn(value_options()),
                         [](const auto& case_info) {
                             // `map` with `--from` becomes `map_from`: `substr(2)` drops the
                             // dashes, and the replacement turns any hyphen left into an
                             // underscore, since GoogleTest takes no hyphen in a case name.
                             std::string name = case_info.param.command.front() + "_" +
                                                case_info.param.option.substr(2);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The table above holds every value-taking option of the tool and of each
// command, so that a new one cannot miss these checks.
TEST(ToolValueOptionsTable, NamesEveryOptionThatTakesAValue) {
    // An empty command matches the rows of all commands. The tool's own options are looked up that
    // way: `--log` is found through its row under `plan`.
    const auto listed = [](std::string_view command, std::string_view option) {
        return std::any_of(
            value_options().begin(), value_options().end(), [&](const ValueOption& row) {
                return (command.empty() || row.command.front() == command) && row.option == option;
            });
    };
    const tool::Tool& line = tool::command_line();
    for (const tool::Option& option : line.options) {
        // Reads as an implication: an option without a value passes at once, and one with a value
        // must have a row.
        EXPECT_TRUE(!option.takes_value() || listed("", option.name)) << option.name;
    }
    for (const tool::Command& command : line.commands) {
        for (const tool::Option& option : command.options) {
            // The row must belong to this very command: the `--format` row of `plan` does not
            // stand in for the one of `map`, since each command has its own option list.
            EXPECT_TRUE(!option.takes_value() || listed(command.name, option.name))
                << command.name << ' ' << option.name;
        }
    }
}

// A value in any case is the value: the output is the one it gives in the
// case the help lists.
struct AnyCase {
    // The command line with the value in another case. It must differ from `listed` in the case of
    // values alone, or the outputs are not comparable.
    std::vector<std::string> typed;
    std::vector<std::string> listed;
    friend std::ostream& operator<<(std::ostream& out, const AnyCase& c) {
        return out << ::testing::PrintToString(c.typed);
    }
};

class ToolValuesInAnyCase : public ::testing::TestWithParam<AnyCase> {};

// Runs both spellings and compares them with each other, so the table needs no expected output and
// stays valid when the output's layout changes.
TEST_P(ToolValuesInAnyCase, GiveWhatTheListedValueGives) {
    const auto typed = tool(GetParam().typed);
    const auto listed = tool(GetParam().listed);
    // Asserted before the comparison: two runs refused alike would otherwise agree and hide a row
    // that no longer works.
    ASSERT_EQ(listed.exit_status, 0) << listed.err;
    EXPECT_EQ(typed.exit_status, 0) << typed.err;
    EXPECT_EQ(typed.out, listed.out);
    // For the `--log` row this is the check that counts, as the debug events go to stderr: `DEBUG`
    // has to show the same events as `debug`.
    EXPECT_EQ(typed.err, listed.err);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ToolValuesInAnyCase,
    ::testing::Values(AnyCase{{"plan", "0", "1", "53", "--format", "JSON"},
                              {"plan", "0", "1", "53", "--format", "json"}},
                      AnyCase{{"where", "90", "--format=Json"}, {"where", "90", "--format=json"}},
                      AnyCase{{"map", "--from", "0", "--format", "CSV", "--metric", "Mux-Time"},
                              {"map", "--from", "0", "--format", "csv", "--metric", "mux-time"}},
                      AnyCase{{"--log", "DEBUG", "plan", "0", "1", "53"},
                              {"--log", "debug", "plan", "0", "1", "53"}}),
    [](const auto& case_info) { return "case_" + std::to_string(case_info.index); });

// The line of a status in a help text: "  1    the planner refused ...".
std::string status_line(const tool::ExitStatus& status) {
    // Status 1 gives a line feed, two spaces and `1`, four characters, padded to eight before the
    // meaning. The line feeds at both ends make the search match a whole line, so a status whose
    // text merely begins the same way is not taken for it.
    std::string line = "\n  " + std::to_string(status.status);
    line.resize(8, ' ');  // the line feed, then seven columns
    line += status.meaning;
    line += '\n';
    return line;
}

// Help text with each line wrapped under a status's meaning joined back.
std::string unwrapped(const std::string& text) {
    // Seven spaces is the column where a status's meaning begins, so a wrapped line starts with
    // them. A line that opens a new status has two spaces before its number and is left alone.
    constexpr std::string_view CONTINUATION = "\n       ";
    std::string joined;
    std::size_t from = 0;
    // `from` is the first character not yet copied. The text `\n  1    the planner\n
    // refused\n` has its second break replaced by one space, giving the single line that
    // `status_line` builds. Text without a wrapped line comes back unchanged.
    for (std::size_t at = 0; (at = text.find(CONTINUATION, from)) != std::string::npos;) {
        joined.append(text, from, at - from);
        joined += ' ';
        from = at + CONTINUATION.size();
    }
    joined.append(text, from);
    return joined;
}

// Checks the main help against the whole table of statuses, and each command's help against the
// statuses its description lists. The help is unwrapped first, since a meaning broken over two
// lines would not be found.
TEST(ToolHelp, EveryCommandHasHelpListingTheStatusesItCanGive) {
    const auto main_help = tool({"--help"});
    EXPECT_EQ(main_help.exit_status, 0);
    for (const char* expected :
         {"plan", "batch", "decode", "map", "\nExit status:\n", "ZARN_LOG"}) {
        EXPECT_NE(main_help.out.find(expected), std::string::npos) << expected;
    }
    for (const tool::ExitStatus& status : tool::EXIT_STATUSES) {
        EXPECT_NE(unwrapped(main_help.out).find(status_line(status)), std::string::npos)
            << status.status;
    }
    for (const tool::Command& command : tool::command_line().commands) {
        const std::string name(command.name);
        const auto help = tool({name, "--help"});
        // `help NAME` and `NAME --help` have to print the same text, so the checks below on one of
        // them cover both.
        EXPECT_EQ(tool({"help", name}).out, help.out) << name;
        EXPECT_EQ(help.exit_status, 0) << name;
        EXPECT_NE(help.out.find("Usage: zarn-exchange " + name), std::string::npos);
        EXPECT_NE(help.out.find("\nExit status:\n"), std::string::npos) << name;
        for (const tool::ExitStatus& status : tool::EXIT_STATUSES) {
            // Compared as two booleans, so the check works both ways: a status the command can
            // give but the help omits fails, and so does one the help shows but the command does
            // not list.
            const bool given = std::find(command.exit_statuses.begin(), command.exit_statuses.end(),
                                         status.status) != command.exit_statuses.end();
            EXPECT_EQ(unwrapped(help.out).find(status_line(status)) != std::string::npos, given)
                << name << " and status " << status.status;
        }
    }
    // decode never asks the planner.
    const tool::Command* decode = tool::command_line().command_named("decode");
    // Asserted, because the lookup gives a pointer that is read on the next line.
    ASSERT_NE(decode, nullptr);
    EXPECT_EQ(
        std::count(decode->exit_statuses.begin(), decode->exit_statuses.end(), tool::EXIT_REFUSED),
        0);
    const auto version = tool({"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_TRUE(version.out.starts_with("zarn-exchange " + std::string(ZARN_EXCHANGE_VERSION_TEXT)))
        << version.out;
    // Its second line names the bulk kernel in use, the library's default.
    EXPECT_NE(
        version.out.find("\nbulk planning: the " + std::string(kernel_name(default_kernel())) +
                         " kernel (this "
                         "processor runs portable"),
        std::string::npos)
        << version.out;
}

// The "Examples:" lines of a help text, without their indent.
std::vector<std::string> examples_in(const std::string& help) {
    // Stays empty when the help has no examples section; the caller compares the size with the
    // command's description, so an empty result does not pass unseen.
    std::vector<std::string> examples;
    // The line feed in front means the word has to stand as a heading at the start of a line, not
    // inside a sentence.
    const std::size_t start = help.find("\nExamples:\n");
    if (start == std::string::npos) {
        return examples;
    }
    std::istringstream lines(help.substr(start + std::string_view("\nExamples:\n").size()));
    // Reading ends at the first line not indented by two spaces, such as the empty line or heading
    // after the section, so text further down is not run as a command.
    for (std::string line; std::getline(lines, line) && line.starts_with("  ");) {
        examples.push_back(line.substr(2));
    }
    return examples;
}

// Every example in the help of every command is a shell command line that
// runs as written, with the tool on PATH and the files it names at hand; the
// man page shows the same lines.
TEST(ToolHelp, EveryExampleRunsAsWrittenInAShell) {
    // The process number keeps two test runs at the same time out of each other's folder. `mkdir`
    // fails on a folder that exists already, and the assertion stops the test before it writes
    // there.
    std::string folder = ::testing::TempDir();
    folder += "zarn_examples_";
    folder += std::to_string(::getpid());
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
    // The files the examples read. A new example that reads another file needs its name here, and
    // the same list drives the removal at the end.
    const std::vector<std::string> inputs{"requests.txt", "a.txt", "b.txt"};
    for (const std::string& name : inputs) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before a shell opens it.
        std::ofstream(folder + "/" + name) << "0 1 53\n90 136 1\n";
    }
    const std::string tool_path = testing::TOOL;
    const char* path = std::getenv("PATH");
    std::string search = "PATH=";
    // The folder of the tool under test goes in front of the caller's PATH, so `zarn-exchange` in
    // an example finds this build before an installed one. The rest of PATH is kept for the other
    // programs a pipeline uses, with a plain default when the variable is unset.
    search += tool_path.substr(0, tool_path.rfind('/'));
    search += ':';
    search += path != nullptr ? path : "/usr/bin:/bin";
    const auto options = ProcessOptions().with_environment(search);
    // Made once, since it covers all commands; each example is then looked up in it.
    const std::string manual = tool::man_page(tool::command_line(), "0", "2026-12-14");
    for (const tool::Command& command : tool::command_line().commands) {
        const std::string name(command.name);
        const auto examples = examples_in(tool({name, "--help"}).out);
        // Without this count, a changed heading or indent would leave the loop below nothing to
        // run, and the test would pass without trying an example.
        EXPECT_EQ(examples.size(), command.examples.size()) << name;
        for (const std::string& example : examples) {
            // An example either starts with the tool or pipes something into it; a line that never
            // runs the tool fails here.
            EXPECT_TRUE(example.starts_with("zarn-exchange ") ||
                        example.find(" | zarn-exchange ") != std::string::npos)
                << example;
            // The examples name their files without a folder, so the shell moves into the scratch
            // folder first. Files that an example writes land there as well.
            std::string line = "cd ";
            line += folder;
            line += " && ";
            line += example;
            // Every stage of a pipeline must succeed, not only the last.
            const auto result =
                testing::run_process("/bin/bash", {"-o", "pipefail", "-c", line}, options);
            EXPECT_EQ(result.exit_status, 0) << example << "\n" << result.err;
            // Success is not enough: an example that prints a warning on stderr is not fit to be
            // shown in the help.
            EXPECT_EQ(result.err, "") << example;
            // The line feeds on both sides require the example to be a whole line of the manual's
            // source. It is escaped first, because the source holds the roff form of characters
            // such as the hyphen, not the text as typed.
            std::string manual_line(1, '\n');
            manual_line += tool::roff_escaped(example);
            manual_line += '\n';
            EXPECT_NE(manual.find(manual_line), std::string::npos)
                << example << " is not in the man page as it is in the help";
        }
    }
    // `rmdir` removes empty folders alone, so each file has to go by name first.
    for (const std::string& name : inputs) {
        std::remove((folder + "/" + name).c_str());
    }
    // Not one of the inputs, so it is removed separately. An example that writes a file of another
    // name needs a line here, or the folder stays behind.
    std::remove((folder + "/to-0.svg").c_str());
    ::rmdir(folder.c_str());
}

TEST(ToolLog, DebugEventsGoToStderrFromTheOptionOrTheEnvironment) {
    // The complete expected stderr. It is compared for equality below, so a second event or a
    // changed field fails as surely as a missing one.
    const std::string event =
        "DEBUG zarn_exchange: assembled point-to-point exchange sender_logical=0 "
        "receiver_logical=1 count=53\n";
    const auto from_option = tool({"--log", "debug", "plan", "0", "1", "53"});
    EXPECT_EQ(from_option.exit_status, 0);
    EXPECT_EQ(from_option.err, event);
    // Places the option after the command and writes the level in capitals; both must make no
    // difference.
    const auto option_after_command = tool({"plan", "0", "1", "53", "--log", "DEBUG"});
    EXPECT_EQ(option_after_command.err, event);
    const auto from_environment =
        tool({"plan", "0", "1", "53"}, ProcessOptions().with_environment("ZARN_LOG=debug"));
    EXPECT_EQ(from_environment.err, event);
    // The environment asks for debug and the option for info. The event is a debug one, so an
    // empty stderr shows that the option decided.
    const auto option_wins = tool({"--log", "info", "plan", "0", "1", "53"},
                                  ProcessOptions().with_environment("ZARN_LOG=debug"));
    EXPECT_EQ(option_wins.err, "");
    const auto bad_environment =
        tool({"plan", "0", "1", "53"}, ProcessOptions().with_environment("ZARN_LOG=verbose"));
    // A stray setting warns and stops nothing.
    EXPECT_EQ(bad_environment.exit_status, 0);
    EXPECT_EQ(
        bad_environment.err,
        "zarn-exchange: warning: ZARN_LOG: \"verbose\" is not a level (off, error, warn, info, "
        "debug, trace); no diagnostics are shown\n");
    // A refused plan offers no event.
    const auto refused = tool({"--log", "trace", "plan", "0", "0", "53"});
    // Even at `trace` the refusal is all there is on stderr, so the assembled event must come
    // after the checks that can refuse a plan.
    EXPECT_EQ(refused.err,
              "zarn-exchange: cannot plan 0->0 (53 words): sender and receiver are the same "
              "logical tile: DuplicateTile\n");
}

// Run in the caller's process, the tool leaves the diagnostic sink as it
// found it: a caller's own sink is back, and events stop reaching stderr.
TEST(ToolLog, AnInProcessRunPutsBackTheSinkItReplaced) {
    // Its level is Info while the run below asks for debug, so the level read at the end tells
    // whether the caller's sink is in charge again. With Debug here the two could not be told
    // apart.
    class KeepingSink : public diagnostics::Sink {
    public:
        [[nodiscard]] diagnostics::Level max_level() const noexcept override {
            return diagnostics::Level::Info;
        }
        void record(const diagnostics::Event& /*event*/) noexcept override {}
    };
    // Held by the test as well as installed, so that its address can be compared after the run.
    const auto own = std::make_shared<KeepingSink>();
    // Must live to the end of the test: the checks at the bottom expect this sink to be the
    // installed one.
    const diagnostics::ScopedSink installed(own);
    std::vector<std::string> arguments{"zarn-exchange", "--log", "debug", "plan", "0", "1", "53"};
    std::vector<char*> argv;
    // One place more than the arguments, for the null pointer that ends the array as it does in
    // `main`.
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        // The pointers lead into the strings of `arguments`, so that vector must not change or go
        // away before the run is over.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // Standard output and error on /dev/null for the run.
    const int saved_out = ::dup(STDOUT_FILENO);
    // The copies keep the real streams reachable while descriptors 1 and 2 point at `/dev/null`.
    // Without them the rest of the test program would stay silent.
    const int saved_err = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(null, 0);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    // The count leaves out the closing null pointer. Both streams are put back straight after,
    // ahead of the checks, so that a failed check can still be seen.
    const int status = tool::run_tool(static_cast<int>(arguments.size()), argv.data());
    ::dup2(saved_out, STDOUT_FILENO);
    ::dup2(saved_err, STDERR_FILENO);
    for (const int fd : {saved_out, saved_err, null}) {
        ::close(fd);
    }
    EXPECT_EQ(status, 0);
    // The same object is expected, not just one that behaves like it.
    EXPECT_EQ(diagnostics::installed_sink(), own);
    // Checked apart from the sink: a run that restored the sink but left the level at debug would
    // pass the line above and fail here.
    EXPECT_EQ(diagnostics::max_level(), diagnostics::Level::Info);
}


// A command line of its own, to read options by their handles apart from
// what the tool's commands do with them.
enum class Tone : std::uint8_t { Plain, Loud };
// A handle plays two parts: `described` turns it into an entry of the command's option list, and
// the tests index an invocation with it. The option's name is thus written once for both.
constexpr tool::FlagHandle SHOUT{"--shout"};
constexpr tool::ValueHandle NAME{"--name", "NAME"};
// Pairs each word with the value it stands for. When the option is not given the reading is
// `Tone::Plain`, as the first row of the table of readings expects.
constexpr tool::ChoiceHandle<Tone, 2> TONE{
    "--tone", "TONE", {{{"plain", Tone::Plain}, {"loud", Tone::Loud}}}};

constexpr std::array GREET_OPTIONS{tool::help_option(), SHOUT.described("Shout"),
                                   NAME.described("Whom"), TONE.described("How")};
// Takes options and no arguments, enough for the tests that read handles.
constexpr tool::Command GREET{.name = "greet", .options = GREET_OPTIONS};
constexpr std::array GREET_EACH_ARGUMENTS{
    tool::Argument{.name = "WHOM", .required = false, .repeated = true}};
// The argument is neither required nor limited to one, so a line with no word at all parses too;
// the long-line test starts from a count of 0.
constexpr tool::Command GREET_EACH{
    .name = "greet-each", .arguments = GREET_EACH_ARGUMENTS, .options = GREET_OPTIONS};
// Pointers to the commands above. These are constants at namespace scope, so their addresses are
// known at compile time and hold for the whole program.
constexpr std::array<const tool::Command*, 2> GREETER_COMMANDS{&GREET, &GREET_EACH};
constexpr tool::Tool GREETER{.program = "greeter", .commands = GREETER_COMMANDS};

const tool::Tool& greeter() { return GREETER; }

// The list starts with the command's name, not the program's. A line that does not parse is
// recorded as a failure with the parser's message, and an empty invocation is returned, so the
// caller goes on without touching a missing value. An ASSERT could not be used, since the function
// returns something.
tool::Invocation parsed(const std::vector<std::string_view>& arguments) {
    auto invocation = tool::parse_command_line(greeter(), arguments);
    EXPECT_TRUE(invocation.has_value()) << (invocation ? "" : invocation.error());
    return invocation.value_or(tool::Invocation{});
}

// States what all three handles must read, so each row also shows that an option leaves the other
// two alone.
struct HandleReading {
    std::vector<std::string_view> arguments;
    bool shout;
    // Without a value it means the option was not given, which is different from an option with
    // some text.
    std::optional<std::string_view> name;
    Tone tone;
    friend std::ostream& operator<<(std::ostream& out, const HandleReading& c) {
        return out << ::testing::PrintToString(c.arguments);
    }
};

class OptionHandles : public ::testing::TestWithParam<HandleReading> {};

// Indexing with a flag gives a bool, with a value handle an optional text, and with a choice
// handle the enum value itself, already converted from the typed word.
TEST_P(OptionHandles, ReadWhatTheLastOfTheirOptionsGave) {
    const tool::Invocation invocation = parsed(GetParam().arguments);
    EXPECT_EQ(invocation[SHOUT], GetParam().shout);
    EXPECT_EQ(invocation[NAME], GetParam().name);
    EXPECT_EQ(invocation[TONE], GetParam().tone);
}

// Where an option is repeated the last one counts: `--shout --shout=false` reads false, `--name a
// --name=b` reads `b`, and `--tone loud --tone Plain` ends at Plain, whatever case it was typed
// in.
INSTANTIATE_TEST_SUITE_P(
    Readings, OptionHandles,
    ::testing::Values(
        HandleReading{{"greet"}, false, std::nullopt, Tone::Plain},
        HandleReading{{"greet", "--shout"}, true, std::nullopt, Tone::Plain},
        HandleReading{{"greet", "--shout", "--shout=false"}, false, std::nullopt, Tone::Plain},
        HandleReading{{"greet", "--shout=false", "--shout=true"}, true, std::nullopt, Tone::Plain},
        HandleReading{{"greet", "--name", "a", "--name=b"}, false, "b", Tone::Plain},
        HandleReading{{"greet", "--tone", "loud"}, false, std::nullopt, Tone::Loud},
        HandleReading{{"greet", "--tone=LOUD", "--name", "x"}, false, "x", Tone::Loud},
        HandleReading{
            {"greet", "--tone", "loud", "--tone", "Plain"}, false, std::nullopt, Tone::Plain}),
    [](const auto& case_info) { return "case_" + std::to_string(case_info.index); });

// A command line is read into lists kept in place up to a length and on
// the heap past it: at either side of that length, and in copies and moves
// of the invocation that outlive the one they came from, every argument
// stays in order and the last option given is the one read.
class LongCommandLines : public ::testing::TestWithParam<std::size_t> {};

// Builds a line of `count` words followed by `--name` options, parses it, and compares a copy and
// a moved invocation with the input once the original has been destroyed.
TEST_P(LongCommandLines, KeepEveryArgumentAndOptionInOrder) {
    const std::size_t count = GetParam();
    // Filled completely before any view of it is taken. `push_back` may move the strings when the
    // vector grows, and a view of a short string would then point at freed memory.
    std::vector<std::string> words;
    for (std::size_t i = 0; i < count; ++i) {
        words.push_back("w" + std::to_string(i));
    }
    std::vector<std::string> names;
    std::vector<std::string_view> line{"greet-each"};
    for (std::size_t i = 0; i < count; ++i) {
        line.emplace_back(words[i]);
        // Words 0, 3, 6 and so on bring an option along: a count of 5 gives `n0` and `n3`, and a
        // count of 0 gives none. The options gather in `names` and are viewed after the loop, when
        // that vector has stopped growing.
        if (i % 3 == 0) {
            names.push_back("--name=n" + std::to_string(i));
        }
    }
    // The options after the arguments, as many as a third of them.
    line.insert(line.end(), names.begin(), names.end());
    // On the heap, so that `reset` below really gives its memory back. A copy or move that still
    // pointed into the original's in-place storage would then be reading freed memory.
    auto original = std::make_unique<tool::Invocation>(parsed(line));
    const tool::Invocation copied = *original;
    // Taken after the copy, since the original's contents must not be relied on once it has been
    // moved from.
    tool::Invocation moved = std::move(*original);
    original.reset();
    // A const view of `moved`, which gives both entries of the loop's list the same pointer type;
    // `&moved` beside `&copied` would not compile.
    const tool::Invocation& kept = moved;
    for (const tool::Invocation* invocation : {&copied, &kept}) {
        // Asserted, as the loop below indexes up to `count` and would run past the end of a
        // shorter list.
        ASSERT_EQ(invocation->arguments.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(invocation->arguments[i], words[i]) << i;
        }
        EXPECT_EQ(invocation->options.size(), names.size());
        // Stays empty when no option was given, which is what the handle must read for a count of
        // 0.
        std::optional<std::string_view> last;
        if (!names.empty()) {
            // Cut from a view and not from the string: `substr` on a string returns a temporary,
            // and `last` would outlive it. For `--name=n3` it leaves `n3`.
            last = std::string_view(names.back()).substr(std::string_view("--name=").size());
        }
        EXPECT_EQ((*invocation)[NAME], last);
    }
}

// Besides nothing, one word and the three counts around the limit, the last count takes the
// options past it as well: with W for the limit, 3W + 5 words bring W + 2 options.
INSTANTIATE_TEST_SUITE_P(AroundTheLengthKeptInPlace, LongCommandLines,
                         ::testing::Values(0, 1, tool::WORDS_IN_PLACE - 1, tool::WORDS_IN_PLACE,
                                           tool::WORDS_IN_PLACE + 1, 3 * tool::WORDS_IN_PLACE + 5));

// An option the command does not take would read as "not given" for ever:
// reading it is a fault of the tool's, said at once.
TEST(OptionHandlesOfAnotherCommand, AreRefusedWhenRead) {
    // A valid line of `greet`, so what fails below is the reading and not the parsing.
    const tool::Invocation invocation = parsed({"greet", "--shout"});
    constexpr tool::FlagHandle WHISPER{"--whisper"};
    // Caught by hand and not with EXPECT_THROW, because the message is checked too: it must name
    // both the command and the option.
    try {
        (void)invocation[WHISPER];
        // Reached when the read returns normally. Without it a missing exception would let the
        // test pass.
        ADD_FAILURE() << "--whisper was read";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "greet: reads --whisper, which is not among its options");
    }
    // A choice and a value handle beside the flag above, so the refusal is checked for each of the
    // three kinds of handle.
    constexpr tool::ChoiceHandle<Tone, 1> PITCH{"--pitch", "PITCH", {{{"low", Tone::Plain}}}};
    constexpr tool::ValueHandle NOBODY{"--nobody", "X"};
    EXPECT_THROW((void)invocation[NOBODY], std::logic_error);
    EXPECT_THROW((void)invocation[PITCH], std::logic_error);
}

// Every text that names the program takes its name from the tool's
// description: renamed, they all say the new name.
TEST(ToolProgramName, ComesFromTheDescriptionAlone) {
    // A copy, so the new name stays in this test and does not reach the description the other
    // tests read.
    tool::Tool renamed = tool::command_line();
    renamed.program = "renamed-tool";
    for (const tool::Command& command : renamed.commands) {
        const std::string help = tool::help_text(renamed, &command);
        EXPECT_TRUE(help.starts_with("Usage: renamed-tool " + std::string(command.name))) << help;
        // A name written out in a text would survive the renaming, and this is the search that
        // finds it.
        EXPECT_EQ(help.find("zarn-exchange"), std::string::npos) << help;
        for (const tool::Example& example : command.examples) {
            const std::string line = tool::example_line(renamed, command, example);
            // The second form is an example that pipes into the tool, where the name stands after
            // the bar.
            EXPECT_TRUE(line.starts_with("renamed-tool ") ||
                        line.find(" | renamed-tool ") != std::string::npos)
                << line;
        }
    }
    const std::string completion = tool::bash_completion(renamed);
    // Searches for `zarn` and not the full name, since the script also holds a function name in
    // which the hyphen becomes an underscore; `_zarn_exchange` would slip past a search for
    // `zarn-exchange`.
    EXPECT_EQ(completion.find("zarn"), std::string::npos) << completion;
    EXPECT_TRUE(completion.ends_with("\ncomplete -F _renamed_tool renamed-tool\n")) << completion;
    const std::string manual = tool::man_page(renamed, "0", "2026-12-14");
    // The title line has the name in capitals, and roff writes its hyphen as `\-`, so
    // `renamed-tool` appears as `RENAMED\-TOOL`.
    EXPECT_TRUE(manual.find("\n.TH RENAMED\\-TOOL 1 ") != std::string::npos) << manual;
    EXPECT_TRUE(manual.find("\n.SH NAME\nrenamed\\-tool \\- ") != std::string::npos) << manual;
    EXPECT_TRUE(tool::version_line(renamed).starts_with("renamed-tool "))
        << tool::version_line(renamed);

    // Its messages too, as a run of it says them on standard error.
    std::array<int, 2> pipe_ends{};
    // Entry 0 is the end to read from and entry 1 the end to write to. The write end takes the
    // place of stderr for the run.
    ASSERT_EQ(::pipe(pipe_ends.data()), 0);
    const int saved_err = ::dup(STDERR_FILENO);
    ::dup2(pipe_ends[1], STDERR_FILENO);
    std::string program = "renamed-tool";
    std::string unknown = "nosuch";
    std::array<char*, 3> argv{program.data(), unknown.data(), nullptr};
    // Two arguments, the program's name and the unknown command, without the closing null. Nothing
    // reads the pipe until the run is over, so what it says has to fit in the pipe's buffer, or
    // the write would block for good.
    const int status = tool::run_command_line(renamed, 2, argv.data());
    ::dup2(saved_err, STDERR_FILENO);
    ::close(saved_err);
    ::close(pipe_ends[1]);
    std::string said(256, '\0');
    // One read of at most 256 bytes, so the texts checked below must stand within the first 256 of
    // the message.
    const ssize_t got = ::read(pipe_ends[0], said.data(), said.size());
    ::close(pipe_ends[0]);
    // A failed read gives -1, which as a size would be enormous; it becomes an empty string
    // instead, and the checks below then fail in the ordinary way.
    said.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    EXPECT_EQ(status, tool::EXIT_BAD_INPUT);
    // Checked through a real run, because these words come from the error path and not from the
    // text builders called above.
    EXPECT_TRUE(said.starts_with("renamed-tool: 'nosuch' is not a command")) << said;
    EXPECT_NE(said.find("run 'renamed-tool --help'"), std::string::npos) << said;
}

}  // namespace
}  // namespace zarn_exchange
