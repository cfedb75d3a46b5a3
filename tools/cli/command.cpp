#include "cli/command.hpp"

#include <algorithm>
#include <stdexcept>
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

namespace {

bool lists(const std::vector<Option>& options, std::string_view name) {
    return std::any_of(options.begin(), options.end(),
                       [name](const Option& option) { return option.name == name; });
}

}  // namespace

Option FlagHandle::described(std::string description) const {
    return Option{.name = name, .short_name = short_name, .description = std::move(description)};
}

Option ValueHandle::described(std::string description) const {
    return Option{.name = name,
                  .value_name = value_name,
                  .description = std::move(description),
                  .completion = completion};
}

const GivenOption* Invocation::last_given(std::string_view name) const {
    const bool listed = (command != nullptr && lists(command->options, name)) ||
                        (tool != nullptr && lists(tool->options, name));
    if (!listed) {
        throw std::logic_error(
            message("reads " + std::string(name) + ", which is not among its options"));
    }
    const auto found = std::find_if(options.rbegin(), options.rend(), [name](const GivenOption& g) {
        return g.option->name == name;
    });
    return found == options.rend() ? nullptr : &*found;
}

bool Invocation::operator[](const FlagHandle& flag) const {
    const GivenOption* given = last_given(flag.name);
    return given != nullptr && given->value != "false";
}

std::optional<std::string_view> Invocation::operator[](const ValueHandle& option) const {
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
    std::string line = example.input;
    const auto pipe_into = [&](std::string_view stage, std::string_view arguments) {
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
    for (const std::string& feeding : example.fed_by) {
        pipe_into(feeding, {});
    }
    pipe_into(command.name, example.arguments);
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

std::string option_form(const ValueHandle& option) { return option_form(option.described({})); }

Option choice_option(std::string_view name, std::string_view value_name,
                     std::string_view description, std::vector<std::string> choices,
                     std::string_view default_choice) {
    std::string text = std::string(description) + ": " + join_words(choices, "or") + " (default " +
                       std::string(default_choice) + ")";
    return Option{.name = name,
                  .value_name = value_name,
                  .description = std::move(text),
                  .choices = std::move(choices)};
}

Option help_option() { return HELP.described("Show this help"); }

std::string help_command_line(std::string_view program, std::string_view topic) {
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
