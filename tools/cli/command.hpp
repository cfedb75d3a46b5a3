// The description of the command line: the tool, its options, and each
// command as one entry (name, summary, arguments, options, notes, examples,
// the exit statuses it can give, and the function that runs it). The parser,
// the help texts, the man page, the shell completion and the suggestions for
// typos are all made from it, so they cannot drift apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarn_exchange::tool {

// What the shell's completion offers for a value.
enum class Completion : std::uint8_t {
    None,
    Files,
    Commands,  // the tool's commands; as an argument, one must be named
};

// A positional argument.
struct Argument {
    std::string_view name{};  // "SENDER", "FILE"
    std::string description{};
    bool required = true;
    bool repeated = false;  // takes every argument from here on: "FILE..."
    Completion completion = Completion::None;
};

struct Option {
    std::string_view name{};        // "--format"
    std::string_view short_name{};  // "-h", or empty
    std::string_view value_name{};  // "FORMAT"; empty for a flag, which takes no value
    std::string description{};
    std::vector<std::string>
        choices{};  // the values it takes, in any case, when they are a fixed set
    Completion completion = Completion::None;

    [[nodiscard]] bool takes_value() const noexcept { return !value_name.empty(); }
};

// An example command line as the help shows it: the tool's commands, each
// written without the program's name (the help puts it before each), piped
// one into the next; `input`, when given, is a command of another program
// whose output the first reads: {{"batch"}, "printf '0 1 53\\n'"}.
struct Example {
    std::vector<std::string> commands{};
    std::string input{};
};

struct Invocation;
struct Tool;

// Runs a command once its arguments are known to be well formed, and gives
// the exit status.
using RunCommand = int (*)(const Invocation& invocation);

struct Command {
    std::string_view name{};
    std::string summary{};
    std::vector<Argument> arguments{};
    std::vector<Option> options{};    // -h and --help first, as every command takes them
    std::vector<std::string> notes{};     // paragraphs after the options
    std::vector<Example> examples{};
    std::vector<int> exit_statuses{};     // those it can give, from EXIT_STATUSES
    RunCommand run = nullptr;
};

// A variable of the environment the tool reads.
struct EnvironmentVariable {
    std::string_view name{};        // "ZARN_LOG"
    std::string_view value_name{};  // "LEVEL"
    std::string description{};
};

struct Tool {
    std::string_view program{};  // "zarn-exchange"
    std::string description{};
    std::vector<Option> options{};  // taken before or after any command
    std::vector<std::string> notes{};
    std::vector<Command> commands{};  // in the order the help lists them
    std::vector<EnvironmentVariable> environment{};
    std::vector<std::string> see_also{};  // paragraphs: where else the same work is done

    [[nodiscard]] const Command* command_named(std::string_view name) const noexcept;
    [[nodiscard]] std::vector<std::string_view> command_names() const;
};

// An option as given on the command line.
struct GivenOption {
    const Option* option = nullptr;
    std::optional<std::string_view> value;  // a flag's only with --flag=true or --flag=false
};

// What the command line asks for, once it is known to be well formed.
struct Invocation {
    const Tool* tool = nullptr;
    const Command* command = nullptr;  // none only with --help or --version
    bool help = false;
    bool version = false;
    std::vector<std::string_view> arguments;  // the positional arguments, in order
    std::vector<GivenOption> options;         // in the order given

    // The value of the last `name` given, if any.
    [[nodiscard]] std::optional<std::string_view> value(std::string_view name) const noexcept;
    // Whether flag `name` is on: as the last `name` given says (--flag,
    // --flag=true, --flag=false), off when none is.
    [[nodiscard]] bool flag(std::string_view name) const noexcept;

private:
    [[nodiscard]] const GivenOption* last_given(std::string_view name) const noexcept;
};

// The example as a shell runs it: "zarn-exchange plan 0 1 53 |
// zarn-exchange decode".
[[nodiscard]] std::string example_line(const Tool& tool, const Example& example);

// The option's names and value as a user types them: "--format FORMAT",
// "-h, --help".
[[nodiscard]] std::string option_form(const Option& option);

// An option for one of a fixed set of values; its description ends with
// them and the default: "The output format: text or json (default text)".
[[nodiscard]] Option choice_option(std::string_view name, std::string_view value_name,
                                   std::string_view description, std::vector<std::string> choices,
                                   std::string_view default_choice);

// -h, --help: every command takes it, as the tool does.
[[nodiscard]] Option help_option();

}  // namespace zarn_exchange::tool
