/*
 * Turns the words of a command line into an Invocation, or into a message that says what is wrong
 * with them. Parser goes through the words once from left to right: the first that is not an
 * option picks the command, later ones fill its arguments in order, and options are looked up in
 * the command chosen so far and then in the tool. All of this gathers in one Invocation, which the
 * message functions also read, so what they say depends on how far the parse has come.
 */
#include "cli/parser.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "cli/help.hpp"
#include "text/escape.hpp"
#include "text/suggest.hpp"
#include "text/wording.hpp"

namespace zarn_exchange::tool {
namespace {

std::string single_quoted(std::string_view text) { return quoted(text, '\''); }

// Matches whole names only, long or short. An option without a short name holds an empty one,
// which must match nothing. The pointer returned leads into the caller's options.
[[gnu::hot]] const Option* find_option(std::span<const Option> options, std::string_view name) {
    const auto found = std::find_if(options.begin(), options.end(), [name](const Option& o) {
        return o.name == name || (!o.short_name.empty() && o.short_name == name);
    });
    return found == options.end() ? nullptr : &*found;
}

// Expects each name to begin with two dashes; substr would throw on a name shorter than that.
// unknown_option strips the typed name likewise, so that did_you_mean gets both sides without
// dashes.
std::vector<std::string_view> long_names_without_dashes(std::span<const Option> options) {
    std::vector<std::string_view> names;
    names.reserve(options.size());
    for (const Option& option : options) {
        names.push_back(option.name.substr(2));
    }
    return names;
}

// "--" counts as an option here, so parse() has to test for it first, and option() never takes it
// as a value.
[[gnu::hot]] bool is_option_like(std::string_view argument) {
    // "-" is standard input, and "-5" a (refused) number: both are arguments.
    return argument.size() > 1 && argument[0] == '-' && (argument[1] < '0' || argument[1] > '9');
}

// Good for one parse: the result is moved out of it. It refers to the tool and the arguments, and
// the result still points to the tool, which must outlive it.
class Parser {
public:
    [[gnu::hot]] Parser(const Tool& tool, std::span<const std::string_view> arguments)
        : tool_(tool), arguments_(arguments) {
        invocation_.tool = &tool;
    }

    [[gnu::hot]] std::expected<Invocation, std::string> parse() {
        // Looks for "++" before anything else is judged, so it is refused even where an option's
        // value would stand. After "--" it is an argument like others.
        for (const std::string_view argument : arguments_) {
            if (argument == "--") {
                break;
            }
            if (argument == "++") {
                return std::unexpected(plus_plus());
            }
        }
        bool options_ended = false;
        // The first problem with an argument is held back until every word is read, while an
        // option's problem returns at once. In "plna --bogus" it is therefore the unknown option
        // that is reported.
        std::optional<std::string> argument_problem;
        for (std::size_t i = 0; i < arguments_.size(); ++i) {
            const std::string_view argument = arguments_[i];
            if (!options_ended && argument == "--") {
                options_ended = true;
                continue;
            }
            if (!options_ended && is_option_like(argument)) {
                if (auto problem = option(i)) {
                    return std::unexpected(std::move(*problem));
                }
                continue;
            }
            // No argument is looked at after a bad one. Otherwise, with the command still null
            // after "plna", the next word would be tried as the command.
            if (!argument_problem) {
                argument_problem = positional(argument);
            }
        }
        if (argument_problem) {
            return std::unexpected(std::move(*argument_problem));
        }
        // Comes before the checks for completeness, so that help and version need neither a
        // command nor its required arguments.
        if (invocation_.help || invocation_.version) {
            return std::move(invocation_);
        }
        const Command* command = invocation_.command;
        if (command == nullptr) {
            return std::unexpected(no_command());
        }
        // Arguments fill their places from the left, so those from the count given onwards are the
        // unfilled ones. With more given than declared, as a repeated last argument allows, the
        // loop does not run.
        for (std::size_t i = invocation_.arguments.size(); i < command->arguments.size(); ++i) {
            if (command->arguments[i].required) {
                return std::unexpected(missing_arguments());
            }
        }
        return std::move(invocation_);
    }

private:
    // "PROGRAM --help", as the messages tell the user to run it.
    [[gnu::cold]] [[nodiscard]] std::string tool_help() const {
        return std::string(tool_.program) + ' ' + std::string(HELP.name);
    }

    [[gnu::cold]] [[nodiscard]] std::string command_prefix() const {
        return invocation_.message({});
    }

    // "PROGRAM help plan", or "PROGRAM help" before any command: what the
    // hints of a message tell the user to run.
    [[gnu::cold]] [[nodiscard]] std::string command_help() const {
        return help_command_line(tool_.program, invocation_.command != nullptr
                                                    ? invocation_.command->name
                                                    : std::string_view{});
    }

    // usage_of counts the width of "Usage: " in its wrapping, so the label has to start a line of
    // its own here.
    [[gnu::cold]] [[nodiscard]] std::string usage_hint() const {
        return "\nUsage: " + usage_of(tool_, invocation_.command) + "\nRun '" + command_help() +
               "' for more.";
    }

    // The command, then its arguments.
    [[gnu::hot]] std::optional<std::string> positional(std::string_view argument) {
        const Command* command = invocation_.command;
        if (command == nullptr) {
            invocation_.command = tool_.command_named(argument);
            if (invocation_.command == nullptr) {
                return not_a_command(argument);
            }
            return std::nullopt;
        }
        const std::size_t given = invocation_.arguments.size();
        const auto& expected = command->arguments;
        // The test for an empty list must come first: back() and the `size() - 1` below need at
        // least one entry. With three declared and the last repeated, the third word given takes
        // index 2, and so does the sixth, as min(5, 2).
        const bool takes_more = !expected.empty() &&
                                (given < expected.size() || expected.back().repeated);
        if (!takes_more) {
            return unexpected_argument(argument);
        }
        const Argument& next = expected[std::min(given, expected.size() - 1)];
        // The completion kind is also a rule of the parser: an argument that completes to commands
        // must name one.
        if (next.completion == Completion::Commands && tool_.command_named(argument) == nullptr) {
            return not_a_command_to_name(argument);
        }
        invocation_.arguments.push_back(argument);
        return std::nullopt;
    }

    // `at` is parse()'s own index, moved on when the value is the next word. "--format=json"
    // splits at the first '=' into "--format" and "json"; a word with a single dash is not split,
    // so the whole of it is the name.
    [[gnu::hot]] std::optional<std::string> option(std::size_t& at) {
        const std::string_view argument = arguments_[at];
        const std::size_t equals = argument.starts_with("--") ? argument.find('=')
                                                              : std::string_view::npos;
        const std::string_view name = argument.substr(0, equals);
        std::optional<std::string_view> value;
        if (equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
        }
        // The command's own options come first and win over a tool option of the same name. Tool
        // options are found on either side of the command.
        const Option* option = invocation_.command != nullptr
                                   ? find_option(invocation_.command->options, name)
                                   : nullptr;
        if (option == nullptr) {
            option = find_option(tool_.options, name);
        }
        if (option == nullptr) {
            return unknown_option(name);
        }
        if (option->name == HELP.name) {
            invocation_.help = true;
        } else if (option->name == VERSION.name) {
            invocation_.version = true;
        }
        if (!option->takes_value()) {
            // A flag may carry "=true" or "=false", spelled just so, and keeps it in its entry;
            // any other value, an empty one included, is refused.
            if (value && !(*value == "true" || *value == "false")) {
                return takes_no_value(name, *value);
            }
            invocation_.options.push_back({option, value});
            return std::nullopt;
        }
        // "--opt=" is an empty value, never a sign to take the next argument;
        // an option after "--opt" is a value forgotten, not the value.
        if (!value && at + 1 < arguments_.size() && !is_option_like(arguments_[at + 1])) {
            // Advancing `at` keeps parse() from reading the value again as an argument. "-" and
            // "-5" can be values, as they are not option-like.
            value = arguments_[++at];
        }
        if (!value || value->empty()) {
            return needs_value(name, *option, value.has_value());
        }
        if (!option->choices.empty()) {
            // A value in any case is the choice itself: --format JSON is json.
            const auto& choices = option->choices;
            const auto known =
                std::find_if(choices.begin(), choices.end(),
                             [&](std::string_view c) { return same_in_any_case(c, *value); });
            if (known == choices.end()) {
                return not_a_choice_of(name, *value, *option);
            }
            value = *known;
        }
        // An option given twice leaves two entries, in the order typed.
        invocation_.options.push_back({option, value});
        return std::nullopt;
    }

    // The messages, each made only when something is wrong: kept apart from
    // the path a well-formed command line takes.

    [[gnu::cold]] [[nodiscard]] std::string plus_plus() const {
        return "\"++\" is not an argument of any command\nRun '" + tool_help() +
               "' for the arguments each takes.";
    }

    [[gnu::cold]] [[nodiscard]] std::string no_command() const {
        return "no command given: the commands are " + join_words(tool_.command_names(), "and") +
               "\nRun '" + tool_help() + "' for what each does.";
    }

    // Needs a command, which parse() has checked. Optional arguments are passed over: if SENDER,
    // RECEIVER and COUNT are required and only the first is given, it says "missing RECEIVER
    // COUNT".
    [[gnu::cold]] [[nodiscard]] std::string missing_arguments() const {
        const Command& command = *invocation_.command;
        std::string missing;
        for (std::size_t i = invocation_.arguments.size(); i < command.arguments.size(); ++i) {
            if (command.arguments[i].required) {
                missing += missing.empty() ? "" : " ";
                missing += command.arguments[i].name;
            }
        }
        return command_prefix() + "missing " + missing + usage_hint();
    }

    [[gnu::cold]] [[nodiscard]] std::string not_a_command(std::string_view argument) const {
        return single_quoted(argument) + " is not a command" +
               did_you_mean(argument, tool_.command_names()) + "\nThe commands are " +
               join_words(tool_.command_names(), "and") + "; run '" + tool_help() +
               "' for what each does.";
    }

    [[gnu::cold]] [[nodiscard]] std::string unexpected_argument(std::string_view argument) const {
        return command_prefix() + "unexpected argument " + single_quoted(argument) + usage_hint();
    }

    // An argument that names a command (help's topic) and names none.
    [[gnu::cold]] [[nodiscard]] std::string not_a_command_to_name(std::string_view argument) const {
        return command_prefix() + single_quoted(argument) + " is not a command" +
               did_you_mean(argument, tool_.command_names());
    }

    [[gnu::cold]] [[nodiscard]] std::string takes_no_value(std::string_view name,
                                                           std::string_view value) const {
        return command_prefix() + std::string(name) + " takes no value, but was given " +
               single_quoted(value) + ": give " + std::string(name) + " alone";
    }

    // `given_empty` tells "--opt=" or an empty next word from "--opt" with no value after it.
    // `name` is as the user typed it, short or long.
    [[gnu::cold]] [[nodiscard]] std::string needs_value(std::string_view name, const Option& option,
                                                        bool given_empty) const {
        return command_prefix() + std::string(name) + " needs a value" +
               (given_empty ? ", not an empty one" : "") + ": " + option_form(option) +
               accepted(option);
    }

    [[gnu::cold]] [[nodiscard]] std::string
    not_a_choice_of(std::string_view name, std::string_view value, const Option& option) const {
        return command_prefix() + std::string(name) + ": " +
               not_a_choice(value, {option.choices.begin(), option.choices.end()});
    }

    // "\nIt takes text or json.", for an option with a fixed set of values.
    [[gnu::cold]] [[nodiscard]] static std::string accepted(const Option& option) {
        if (option.choices.empty()) {
            return {};
        }
        return '\n' + takes_text({option.choices.begin(), option.choices.end()});
    }

    [[gnu::cold]] [[nodiscard]] std::string unknown_option(std::string_view name) const {
        const Command* command = invocation_.command;
        if (command == nullptr) {
            // An option of some command, given before it.
            std::vector<std::string_view> owners;
            const Option* owned = nullptr;
            for (const Command& candidate : tool_.commands) {
                if (const Option* found = find_option(candidate.options, name)) {
                    owners.push_back(candidate.name);
                    owned = found;
                }
            }
            // `owned` is set exactly when `owners` has an entry, so front() is valid here.
            if (owned != nullptr) {
                return single_quoted(name) + " is an option of " + join_words(owners, "and") +
                       ": give it after the command, as in '" + std::string(tool_.program) + " " +
                       std::string(owners.front()) + " ... " + option_form(*owned) + "'";
            }
        }
        std::vector<std::string_view> known = long_names_without_dashes(tool_.options);
        if (command != nullptr) {
            const auto own = long_names_without_dashes(command->options);
            known.insert(known.end(), own.begin(), own.end());
        }
        // A name of dashes alone, such as "---", has no other character to find; the size then
        // stands in for npos, and substr gives an empty text instead of throwing.
        const std::size_t dashes = std::min(name.find_first_not_of('-'), name.size());
        return command_prefix() + "unknown option " + single_quoted(name) +
               did_you_mean(name.substr(dashes), known, '\'', "--") + "\nRun '" + command_help() +
               "' for the options" + (command != nullptr ? " it takes." : ".");
    }

    const Tool& tool_;
    std::span<const std::string_view> arguments_;
    Invocation invocation_;
};

}  // namespace

// `arguments` must begin after the program's name, since the first word that is not an option is
// looked up as a command.
[[gnu::hot]] std::expected<Invocation, std::string>
parse_command_line(const Tool& tool, std::span<const std::string_view> arguments) {
    return Parser(tool, arguments).parse();
}

}  // namespace zarn_exchange::tool
