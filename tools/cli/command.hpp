// The description of the command line: the tool, its options, and each
// command as one entry (name, summary, arguments, options, notes, examples,
// the exit statuses it can give, and the function that runs it). The parser,
// the help texts, the man page, the shell completion and the suggestions for
// typos are all made from it, so they cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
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

// An option for one of a fixed set of values; its description ends with
// them and the default: "The output format: text or json (default text)".
[[nodiscard]] Option choice_option(std::string_view name, std::string_view value_name,
                                   std::string_view description, std::vector<std::string> choices,
                                   std::string_view default_choice);

// The handles a command reads its options by: `invocation[EXPLAIN]`. Each
// holds the option's name, so the name is written once, where the handle is
// defined, and a misspelt handle does not compile; `described` makes the
// option's row of the command's description from it.

// An option that is on or off.
struct FlagHandle {
    std::string_view name;
    std::string_view short_name{};

    [[nodiscard]] Option described(std::string description) const;
};

// An option that takes a value of the user's own.
struct ValueHandle {
    std::string_view name;
    std::string_view value_name;
    Completion completion = Completion::None;

    [[nodiscard]] Option described(std::string description) const;
};

// One value of a choice: its name on the command line and what it stands for.
template <typename Value>
struct Choice {
    std::string_view name;
    Value value;
};

// An option that takes one of a fixed set of values, each named once with
// what it stands for; the first is the default.
template <typename Value, std::size_t N>
struct ChoiceHandle {
    std::string_view name;
    std::string_view value_name;
    std::array<Choice<Value>, N> choices;

    [[nodiscard]] constexpr const Choice<Value>& default_choice() const noexcept {
        return choices.front();
    }
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> listed;
        listed.reserve(N);
        for (const Choice<Value>& choice : choices) {
            listed.emplace_back(choice.name);
        }
        return listed;
    }
    [[nodiscard]] constexpr std::string_view name_of(Value value) const noexcept {
        for (const Choice<Value>& choice : choices) {
            if (choice.value == value) {
                return choice.name;
            }
        }
        return default_choice().name;
    }
    [[nodiscard]] Option described(std::string_view description) const {
        return choice_option(name, value_name, description, names(), default_choice().name);
    }
};

// An example command line as the help shows it: the command with
// `arguments`, after the tool's commands of `fed_by` (each written without
// the program's name, which the help puts before each) piped one into the
// next, and `input`, when given, a command of another program whose output
// the first reads: {.input = "printf '0 1 53\\n'"}.
struct Example {
    std::string arguments{};
    std::vector<std::string> fed_by{};
    std::string input{};
};

struct Invocation;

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
    std::string_view program{};  // the program's name, written nowhere else
    std::string_view purpose{};  // a line for the man page's NAME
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

    // Whether the flag is on: as the last given says (--flag, --flag=true,
    // --flag=false), off when it is not given.
    [[nodiscard]] bool operator[](const FlagHandle& flag) const;
    // The value last given, if any.
    [[nodiscard]] std::optional<std::string_view> operator[](const ValueHandle& option) const;
    // The choice last given, else the default.
    template <typename Value, std::size_t N>
    [[nodiscard]] Value operator[](const ChoiceHandle<Value, N>& option) const {
        const GivenOption* given = last_given(option.name);
        for (const Choice<Value>& choice : option.choices) {
            if (given != nullptr && given->value == choice.name) {
                return choice.value;
            }
        }
        return option.default_choice().value;
    }

    // A message of the command, as it starts them: "plan: WHAT".
    [[nodiscard]] std::string message(std::string_view what) const;

private:
    // The last option of that name given, if any. Reading an option that
    // neither the command nor the tool takes is a fault of the tool, which
    // would read as "not given" for ever: it throws.
    [[nodiscard]] const GivenOption* last_given(std::string_view name) const;
};

// The example of `command` as a shell runs it: "PROGRAM plan 0 1 53 |
// PROGRAM decode".
[[nodiscard]] std::string example_line(const Tool& tool, const Command& command,
                                       const Example& example);

// The option's names and value as a user types them: "--format FORMAT",
// "-h, --help".
[[nodiscard]] std::string option_form(const Option& option);
[[nodiscard]] std::string option_form(const ValueHandle& option);

// The options the parser answers itself: -h, --help, which every command
// takes as the tool does, and --version.
inline constexpr FlagHandle HELP{"--help", "-h"};
inline constexpr FlagHandle VERSION{"--version"};

// -h, --help, as every command lists it.
[[nodiscard]] Option help_option();

// The command that shows the help of the tool or of one command, which the
// messages' hints tell the user to run.
inline constexpr std::string_view HELP_COMMAND = "help";

// "PROGRAM help plan", or "PROGRAM help" with no topic: the command line
// that shows the help of `topic`.
[[nodiscard]] std::string help_command_line(std::string_view program, std::string_view topic);

}  // namespace zarn_exchange::tool
