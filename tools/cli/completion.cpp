#include "cli/completion.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/completion_template.hpp"
#include "text/wording.hpp"

namespace zarn_exchange::tool {
namespace {

// A bash word list, quoted for the script; built up in place, as GCC 12
// warns of overlapping copies (falsely) where "'" + text is inlined.
template <typename Words>
std::string bash_words(const Words& words) {
    std::string quoted_words = "'";
    quoted_words += join(words, " ");
    quoted_words += '\'';
    return quoted_words;
}

std::vector<std::string> long_names(std::span<const Option> options) {
    std::vector<std::string> names;
    names.reserve(options.size());
    for (const Option& option : options) {
        names.emplace_back(option.name);
    }
    return names;
}

// What an argument completes to, as the script names it.
std::string_view kind_of(Completion completion) {
    switch (completion) {
    case Completion::Files: return "files";
    case Completion::Commands: return "commands";
    case Completion::None: break;
    }
    return "none";
}

// The script's name for the program in a function's name: "_zarn_exchange".
std::string function_name(std::string_view program) {
    std::string name = "_" + std::string(program);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// The places of the template, each by its name between "{{" and "}}".
using Places = std::vector<std::pair<std::string_view, std::string>>;

// The template with every place filled. A place that is not filled is a
// fault of the tool's own, never left for the shell to find.
std::string filled(std::string_view text, const Places& places) {
    constexpr std::string_view OPEN = "{{";
    constexpr std::string_view CLOSE = "}}";
    std::string out;
    for (std::size_t at = 0;;) {
        const std::size_t open = text.find(OPEN, at);
        out += text.substr(at, open - at);
        if (open == std::string_view::npos) {
            return out;
        }
        const std::size_t close = text.find(CLOSE, open);
        const std::string_view name =
            close == std::string_view::npos
                ? text.substr(open)
                : text.substr(open + OPEN.size(), close - open - OPEN.size());
        const auto place = std::find_if(places.begin(), places.end(),
                                        [name](const auto& entry) { return entry.first == name; });
        if (close == std::string_view::npos || place == places.end()) {
            throw std::logic_error("the completion template has no value for " + std::string(name));
        }
        out += place->second;
        at = close + CLOSE.size();
    }
}

}  // namespace

std::string bash_completion(const Tool& tool) {
    const std::string function = function_name(tool.program);
    std::vector<std::string> commands;
    for (const std::string_view name : tool.command_names()) {
        commands.emplace_back(name);
    }
    // The values of an option, by command and option: a fixed set, files,
    // or anything (no completion).
    std::string values;
    std::set<std::string> value_options;
    const auto add_values = [&](const std::string& command, std::span<const Option> options) {
        for (const Option& option : options) {
            if (!option.takes_value()) {
                continue;
            }
            const std::string name(option.name);
            value_options.insert(name);
            std::string completion;
            if (!option.choices.empty()) {
                completion = function + "_words " + bash_words(option.choices);
            } else if (option.completion == Completion::Files) {
                completion = function + "_files";
            } else {
                completion = "COMPREPLY=()";
            }
            values += "    " + command + "," + name + ") " + completion + "; return ;;\n";
        }
    };
    add_values("*", tool.options);
    // What each command's arguments complete to, one word per argument, and
    // whether the last takes every argument after it.
    std::string options = "    '') options=" + bash_words(long_names(tool.options)) +
                          "; kinds=(commands); repeated=0 ;;\n";
    for (const Command& command : tool.commands) {
        const std::string name(command.name);
        add_values(name, command.options);
        std::vector<std::string> kinds;
        kinds.reserve(command.arguments.size());
        for (const Argument& argument : command.arguments) {
            kinds.emplace_back(kind_of(argument.completion));
        }
        const bool repeated = !command.arguments.empty() && command.arguments.back().repeated;
        options += "    " + name + ") options=" + bash_words(long_names(command.options)) +
                   "; kinds=(" + join(kinds, " ") + "); repeated=" + (repeated ? "1" : "0") +
                   " ;;\n";
    }
    return filled(
        COMPLETION_TEMPLATE,
        {{"PROGRAM", std::string(tool.program)},
         {"FUNCTION", function},
         {"VALUE_OPTIONS",
          join(std::vector<std::string>(value_options.begin(), value_options.end()), "|")},
         {"COMMAND_PATTERN", join(commands, "|")},
         {"COMMANDS", bash_words(commands)},
         {"OPTION_VALUES", values},
         {"COMMAND_OPTIONS", options}});
}

}  // namespace zarn_exchange::tool
