/*
 * Turns the constant description of the command line into text, and answers a command's reads of
 * its parsed options. The three ways to index an Invocation, by flag, value or choice handle,
 * share one lookup by name, last_given, which decides which of several repeats counts. The text
 * helpers only join what the description holds, leaving out the parts that are empty.
 */
#include "cli/command.hpp"

#include <algorithm>
#include <stdexcept>

#include "text/wording.hpp"

namespace zarn_exchange::tool {

std::vector<std::string_view> Tool::command_names() const {
    std::vector<std::string_view> names;
    names.reserve(commands.size());
    for (const Command& command : commands) {
        names.push_back(command.name);
    }
    return names;
}

namespace {

[[gnu::hot]] bool lists(std::span<const Option> options, std::string_view name) {
    return std::any_of(options.begin(), options.end(),
                       [name](const Option& option) { return option.name == name; });
}

}  // namespace

std::string option_description(const Option& option) {
    std::string text(option.description);
    // The default alone decides whether the values are listed: an option with choices but no
    // default keeps its bare description.
    if (!option.default_choice.empty()) {
        text += ": ";
        text += join_words(option.choices, "or");
        text += " (default ";
        text += option.default_choice;
        text += ')';
    }
    return text;
}

[[gnu::hot]] const GivenOption* Invocation::last_given(std::string_view name) const {
    // Checked before the search, so a wrong read throws even when the user gave no such option.
    const bool listed = (command != nullptr && lists(command->options, name)) ||
                        (tool != nullptr && lists(tool->options, name));
    if (!listed) {
        throw std::logic_error(
            message("reads " + std::string(name) + ", which is not among its options"));
    }
    const std::span<const GivenOption> given = options;
    // Searched from the back, so a repeat overrides: after --flag --flag=false the second is
    // found.
    const auto found = std::find_if(given.rbegin(), given.rend(), [name](const GivenOption& g) {
        return g.option->name == name;
    });
    return found == given.rend() ? nullptr : &*found;
}

[[gnu::hot]] bool Invocation::operator[](const FlagHandle& flag) const {
    const GivenOption* given = last_given(flag.name);
    // A bare --flag holds no value, which compares unequal to "false" and so counts as on.
    return given != nullptr && given->value != "false";
}

[[gnu::hot]] std::optional<std::string_view>
Invocation::operator[](const ValueHandle& option) const {
    const GivenOption* given = last_given(option.name);
    return given != nullptr ? given->value : std::nullopt;
}

std::string Invocation::message(std::string_view what) const {
    std::string text;
    if (command != nullptr) {
        text += command->name;
        text += ": ";
    }
    text += what;
    return text;
}

std::string example_line(const Tool& tool, const Command& command, const Example& example) {
    std::string line(example.input);
    const auto pipe_into = [&](std::string_view stage, std::string_view arguments) {
        // Only the first stage finds the line empty and goes without a pipe; `input`, when given,
        // already fills that place.
        if (!line.empty()) {
            line += " | ";
        }
        line += tool.program;
        line += ' ';
        line += stage;
        if (!arguments.empty()) {
            line += ' ';
            line += arguments;
        }
    };
    for (const std::string_view feeding : example.fed_by) {
        if (!feeding.empty()) {
            pipe_into(feeding, {});
        }
    }
    pipe_into(command.name, example.arguments);
    return line;
}

}  // namespace zarn_exchange::tool
