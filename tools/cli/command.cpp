/*
 * Looks up commands and given options by name and builds the pieces of help text. Lookups return a
 * pointer into the searched container, or null for no match, so a result is good only while that
 * container is unchanged. value() and flag() both go through last_given(), which settles repeated
 * options in one place.
 */
#include "cli/command.hpp"

#include <algorithm>
#include <utility>

#include "text/wording.hpp"

namespace zarn_exchange::tool {

const Command* Tool::command_named(std::string_view name) const noexcept {
    const auto found =
        std::find_if(commands.begin(), commands.end(),
                     [name](const Command& command) { return command.name == name; });
    return found == commands.end() ? nullptr : &*found;
}

std::vector<std::string_view> Tool::command_names() const {
    std::vector<std::string_view> names;
    names.reserve(commands.size());
    for (const Command& command : commands) {
        names.push_back(command.name);
    }
    return names;
}

const GivenOption* Invocation::last_given(std::string_view name) const noexcept {
    // Searching from the back makes the last one win when an option is repeated. The name is
    // matched with its dashes, as in "--help"; a short name is not found.
    const auto found = std::find_if(options.rbegin(), options.rend(), [name](const GivenOption& g) {
        return g.option->name == name;
    });
    return found == options.rend() ? nullptr : &*found;
}

std::optional<std::string_view> Invocation::value(std::string_view name) const noexcept {
    const GivenOption* given = last_given(name);
    // Empty both when the option is absent and when it was given without a value; flag() tells
    // these apart.
    return given != nullptr ? given->value : std::nullopt;
}

bool Invocation::flag(std::string_view name) const noexcept {
    const GivenOption* given = last_given(name);
    // An option given without a value compares unequal to "false" and so is on; only an explicit
    // "false" as the last word turns it off.
    return given != nullptr && given->value != "false";
}

std::string example_line(const Tool& tool, const Example& example) {
    std::string line = example.input;
    for (const std::string& command : example.commands) {
        // Input "X" with commands "a" and "b" gives "X | prog a | prog b"; without input the line
        // starts at the program.
        if (!line.empty()) {
            line += " | ";
        }
        line += tool.program;
        line += ' ';
        line += command;
    }
    return line;
}

std::string option_form(const Option& option) {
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

Option choice_option(std::string_view name, std::string_view value_name,
                     std::string_view description, std::vector<std::string> choices,
                     std::string_view default_choice) {
    // The text has to be built before `choices` is moved into the option below.
    std::string text = std::string(description) + ": " + join_words(choices, "or") + " (default " +
                       std::string(default_choice) + ")";
    return Option{.name = name,
                  .value_name = value_name,
                  .description = std::move(text),
                  .choices = std::move(choices)};
}

Option help_option() {
    return Option{.name = "--help", .short_name = "-h", .description = "Show this help"};
}

}  // namespace zarn_exchange::tool
