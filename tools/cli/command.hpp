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
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/word_list.hpp"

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
    std::string_view description{};
    bool required = true;
    bool repeated = false;  // takes every argument from here on: "FILE..."
    Completion completion = Completion::None;
};

struct Option {
    std::string_view name{};        // "--format"
    std::string_view short_name{};  // "-h", or empty
    std::string_view value_name{};  // "FORMAT"; empty for a flag, which takes no value
    std::string_view description{};
    // The values it takes, in any case, when they are a fixed set.
    std::span<const std::string_view> choices{};
    // The value of a choice when it is not given; when there is one, the
    // help follows the description with the values and it (see
    // option_description).
    std::string_view default_choice{};
    Completion completion = Completion::None;

    [[nodiscard]] constexpr bool takes_value() const noexcept { return !value_name.empty(); }
};

// The description of an option as the help and the man page give it; a
// choice's ends with its values and the default: "The output format: text
// or json (default text)".
[[nodiscard]] std::string option_description(const Option& option);

// The list a description holds, as its view: `.options = listed(OPTIONS)`.
// Made from the array's first element and length, not by std::span's
// converting constructor, whose constraints clang-tidy's naming checks take
// some thirty seconds to walk for each array type.
template <typename T, std::size_t N>
[[nodiscard]] constexpr std::span<const T> listed(const std::array<T, N>& items) noexcept {
    return {items.data(), N};
}

// The handles a command reads its options by: `invocation[EXPLAIN]`. Each
// holds the option's name, so the name is written once, where the handle is
// defined, and a misspelt handle does not compile; `described` makes the
// option's row of the command's description from it.

// An option that is on or off.
struct FlagHandle {
    std::string_view name;
    std::string_view short_name{};

    [[nodiscard]] constexpr Option described(std::string_view description) const {
        return Option{.name = name, .short_name = short_name, .description = description};
    }
};

// An option that takes a value of the user's own.
struct ValueHandle {
    std::string_view name;
    std::string_view value_name;
    Completion completion = Completion::None;

    [[nodiscard]] constexpr Option described(std::string_view description) const {
        return Option{.name = name,
                      .value_name = value_name,
                      .description = description,
                      .completion = completion};
    }
};

// One value of a choice: its name on the command line and what it stands for.
template <typename Value>
struct Choice {
    std::string_view name;
    Value value;
};

// An option that takes one of a fixed set of values, each named once with
// what it stands for; the first is the default. A handle is a constant of
// the program: the option `described` makes lists the names the handle
// holds.
template <typename Value, std::size_t N>
struct ChoiceHandle {
    std::string_view name;
    std::string_view value_name;
    std::array<Choice<Value>, N> choices;
    std::array<std::string_view, N> names{};  // of the choices, in their order

    constexpr ChoiceHandle(std::string_view option_name, std::string_view option_value_name,
                           const std::array<Choice<Value>, N>& option_choices)
        : name(option_name), value_name(option_value_name), choices(option_choices) {
        for (std::size_t i = 0; i < N; ++i) {
            names[i] = choices[i].name;
        }
    }

    [[nodiscard]] constexpr const Choice<Value>& default_choice() const noexcept {
        return choices.front();
    }
    [[nodiscard]] constexpr std::string_view name_of(Value value) const noexcept {
        for (const Choice<Value>& choice : choices) {
            if (choice.value == value) {
                return choice.name;
            }
        }
        return default_choice().name;
    }
    [[nodiscard]] constexpr Option described(std::string_view description) const {
        return Option{.name = name,
                      .value_name = value_name,
                      .description = description,
                      .choices = listed(names),
                      .default_choice = default_choice().name};
    }
};

// An example command line as the help shows it: the command with
// `arguments`, after the tool's commands of `fed_by` (each written without
// the program's name, which the help puts before each; those not needed
// left empty) piped one into the next, and `input`, when given, a command of
// another program whose output the first reads: {.input = "printf '0 1 53\\n'"}.
struct Example {
    std::string_view arguments{};
    std::array<std::string_view, 2> fed_by{};
    std::string_view input{};
};

struct Invocation;

// Runs a command once its arguments are known to be well formed, and gives
// the exit status.
using RunCommand = int (*)(const Invocation& invocation);

// A command's description is a constant: its lists are arrays of the
// command's file, so the whole command line is in the program's data before
// it starts, and nothing is built to run a command.
struct Command {
    std::string_view name{};
    std::string_view summary{};
    std::span<const Argument> arguments{};
    std::span<const Option> options{};  // -h and --help first, as every command takes them
    std::span<const std::string_view> notes{};  // paragraphs after the options
    std::span<const Example> examples{};
    std::span<const int> exit_statuses{};  // those it can give, from EXIT_STATUSES
    RunCommand run = nullptr;
};

// A variable of the environment the tool reads.
struct EnvironmentVariable {
    std::string_view name{};  // "ZARN_LOG"
    std::string_view value_name{};  // "LEVEL"
    std::string_view description{};
};

// The tool's commands, each described in its own file: their addresses, read
// as the commands.
class CommandList {
public:
    class Iterator {
    public:
        using value_type = Command;
        using difference_type = std::ptrdiff_t;

        constexpr Iterator() = default;
        constexpr explicit Iterator(const Command* const* at) noexcept : at_(at) {}
        [[nodiscard]] constexpr const Command& operator*() const noexcept { return **at_; }
        [[nodiscard]] constexpr const Command* operator->() const noexcept { return *at_; }
        constexpr Iterator& operator++() noexcept {
            ++at_;
            return *this;
        }
        constexpr Iterator operator++(int) noexcept {
            const Iterator before = *this;
            ++at_;
            return before;
        }
        [[nodiscard]] constexpr bool operator==(const Iterator&) const noexcept = default;

    private:
        const Command* const* at_ = nullptr;
    };

    // Not explicit: the addresses are the list, `.commands = COMMANDS`.
    constexpr CommandList() = default;
    constexpr CommandList(std::span<const Command* const> commands) noexcept
        : commands_(commands) {}
    template <std::size_t N>
    constexpr CommandList(const std::array<const Command*, N>& commands) noexcept
        : commands_(listed(commands)) {}

    [[nodiscard]] constexpr Iterator begin() const noexcept { return Iterator(commands_.data()); }
    [[nodiscard]] constexpr Iterator end() const noexcept {
        return Iterator(commands_.data() + commands_.size());
    }
    [[nodiscard]] constexpr std::size_t size() const noexcept { return commands_.size(); }
    [[nodiscard]] constexpr bool empty() const noexcept { return commands_.empty(); }

private:
    std::span<const Command* const> commands_;
};

struct Tool {
    std::string_view program{};  // the program's name, written nowhere else
    std::string_view purpose{};  // a line for the man page's NAME
    std::string_view description{};
    std::span<const Option> options{};  // taken before or after any command
    std::span<const std::string_view> notes{};
    CommandList commands{};  // in the order the help lists them
    std::span<const EnvironmentVariable> environment{};
    std::span<const std::string_view> see_also{};  // paragraphs: where else the same work is done

    [[nodiscard]] constexpr const Command* command_named(std::string_view name) const noexcept {
        for (const Command& command : commands) {
            if (command.name == name) {
                return &command;
            }
        }
        return nullptr;
    }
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
    WordList<std::string_view> arguments;  // the positional arguments, in order
    WordList<GivenOption> options;  // in the order given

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
// "-h, --help"; at compile time too, for the help's texts.
[[nodiscard]] constexpr std::string option_form(const Option& option) {
    std::string form;
    if (!option.short_name.empty()) {
        form += option.short_name;
        form += ", ";
    }
    form += option.name;
    if (option.takes_value()) {
        form += ' ';
        form += option.value_name;
    }
    return form;
}
[[nodiscard]] constexpr std::string option_form(const ValueHandle& option) {
    return option_form(option.described({}));
}

// The options the parser answers itself: -h, --help, which every command
// takes as the tool does, and --version.
inline constexpr FlagHandle HELP{"--help", "-h"};
inline constexpr FlagHandle VERSION{"--version"};

// -h, --help, as every command lists it.
[[nodiscard]] constexpr Option help_option() { return HELP.described("Show this help"); }

// The command that shows the help of the tool or of one command, which the
// messages' hints tell the user to run.
inline constexpr std::string_view HELP_COMMAND = "help";

// "PROGRAM help plan", or "PROGRAM help" with no topic: the command line
// that shows the help of `topic`; at compile time too.
[[nodiscard]] constexpr std::string help_command_line(std::string_view program,
                                                      std::string_view topic) {
    std::string line(program);
    line += ' ';
    line += HELP_COMMAND;
    if (!topic.empty()) {
        line += ' ';
        line += topic;
    }
    return line;
}

}  // namespace zarn_exchange::tool
