/*
 * Lays out help as plain text, for the whole tool or for one command; a null `Command` pointer
 * stands for the tool throughout. help_text puts the sections in order, taking usage lines from
 * usage_of, lists of names with descriptions from item_list and running text from wrap. Both
 * usage_of and wrap follow the column reached so far, counted in bytes, and leave the final
 * newline to their caller.
 */
#include "cli/help.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "io/exit_status.hpp"
#include "text/escape.hpp"
#include "text/wording.hpp"

namespace zarn_exchange::tool {

// Splits at single blanks and keeps a running column. A word joins the line if it ends within
// WIDTH: at column 70 a word of 8 fits (70 + 1 + 8 = 79), one of 9 starts a new line. Words are
// never split, so one longer than a line runs past WIDTH.
std::string wrap(std::string_view text, std::size_t first, std::size_t indent) {
    std::string out;
    std::size_t column = first;
    bool line_empty = true;
    std::string glued;  // the blanks of a run after the first, kept with the next word
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(' '), text.size());
        std::string word = glued + std::string(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        // A second blank in a row gives an empty piece. Within a line it is carried in `glued`, so
        // that "a  b" keeps both blanks; before the first word it is dropped, and at the end of
        // the text no word follows to take it.
        if (word.empty() || word.find_first_not_of(' ') == std::string::npos) {
            glued = line_empty ? "" : glued + ' ';
            continue;
        }
        glued.clear();
        if (!line_empty && column + 1 + word.size() > WIDTH) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            line_empty = true;
        }
        if (!line_empty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        line_empty = false;
    }
    return out;
}

namespace {

// The widest a column of names stands before its descriptions.
constexpr std::size_t MAX_FORM_COLUMN = 24;

// "[WORD]", built up in place: GCC 12 warns of overlapping copies (falsely)
// where "[" + text is inlined.
std::string optional_word(std::string_view word) {
    std::string text = "[";
    text += word;
    text += ']';
    return text;
}

std::string positional_form(const Argument& argument) {
    std::string name(argument.name);
    if (argument.repeated) {
        name += "...";
    }
    return argument.required ? name : optional_word(name);
}

// Every word of the usage after the program and command name.
std::vector<std::string> usage_words(const Tool& tool, const Command* command) {
    std::vector<std::string> words;
    if (command == nullptr) {
        for (const Option& option : tool.options) {
            // The tool's usage shows just the options that take a value; its flags appear in the
            // Options list alone.
            if (option.takes_value()) {
                words.push_back(optional_word(option_form(option)));
            }
        }
        words.emplace_back("COMMAND");
        words.emplace_back("[ARGUMENTS]");
        return words;
    }
    for (const Argument& argument : command->arguments) {
        words.push_back(positional_form(argument));
    }
    for (const Option& option : command->options) {
        if (option.name != HELP.name) {
            words.push_back(optional_word(option_form(option)));
        }
    }
    return words;
}

std::string program_and_command(const Tool& tool, const Command* command) {
    std::string text(tool.program);
    if (command != nullptr) {
        text += ' ';
        text += command->name;
    }
    return text;
}

// "NAME   description" lines, the descriptions in one column.
struct Item {
    std::string form;
    std::string description;
};

// The column is set by the widest name that fits within MAX_FORM_COLUMN with two blanks on either
// side: a name of 20 characters still counts (24), one of 21 does not. Names of 6 and 10 put the
// descriptions at column 14. An empty list gives no title either.
std::string item_list(std::string_view title, const std::vector<Item>& items) {
    if (items.empty()) {
        return {};
    }
    std::size_t column = 0;
    for (const Item& item : items) {
        if (2 + item.form.size() + 2 <= MAX_FORM_COLUMN) {
            column = std::max(column, 2 + item.form.size() + 2);
        }
    }
    std::string text = std::string(title) + ":\n";
    for (const Item& item : items) {
        std::string entry = "  " + item.form;
        // True only for names too wide to count above: their description starts on the next line,
        // at the shared column.
        if (entry.size() + 2 > column) {
            entry += '\n';
            entry.append(column, ' ');
        } else {
            entry.append(column - entry.size(), ' ');
        }
        text += entry + wrap(item.description, column, column) + '\n';
    }
    return text;
}

std::vector<Item> option_items(std::span<const Option> options) {
    std::vector<Item> items;
    items.reserve(options.size());
    for (const Option& option : options) {
        items.push_back({option_form(option), option_description(option)});
    }
    return items;
}

// The tool's own help lists every status, a command's just those it declares.
bool gives(const Command* command, int status) {
    return command == nullptr ||
           std::find(command->exit_statuses.begin(), command->exit_statuses.end(), status) !=
               command->exit_statuses.end();
}

// The exit statuses, each meaning wrapped under itself.
std::string exit_statuses(const Command* command) {
    std::string text = "Exit status:";
    for (const ExitStatus& status : EXIT_STATUSES) {
        if (!gives(command, status.status)) {
            continue;
        }
        std::string code = "  " + std::to_string(status.status);
        // Pads "  2" to seven columns, which is then both the start of the meaning and the indent
        // of its wrapped lines.
        code.resize(7, ' ');
        text += "\n" + code + wrap(status.meaning, code.size(), code.size());
    }
    return text;
}

// "ZARN_LOG=LEVEL".
std::string environment_form(const EnvironmentVariable& variable) {
    std::string form(variable.name);
    form += '=';
    form += variable.value_name;
    return form;
}

}  // namespace

// The label is not part of the result, but its width is counted, so the caller must put it, or a
// margin as wide, before the first line. Continued lines stand under the first word after the
// name, at column 30 at most: a start of 18 characters gives 7 + 18 + 1 = 26, one of 40 gives 30.
std::string usage_of(const Tool& tool, const Command* command, std::size_t margin) {
    const std::string start = program_and_command(tool, command);
    std::string text = start;
    std::size_t column = USAGE_LABEL.size() + start.size();
    const std::size_t indent = std::min<std::size_t>(column + 1, 30);
    for (const std::string& word : usage_words(tool, command)) {
        if (column + 1 + word.size() > WIDTH) {
            text += '\n';
            // With a margin of 7 and an indent of 26, 19 blanks are written and the page adds the
            // rest; `column` counts all 26.
            text.append(indent - std::min(margin, indent), ' ');
            column = indent;
        } else {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
    }
    return text;
}

std::string help_text(const Tool& tool, const Command* command) {
    std::string text = std::string(USAGE_LABEL) + usage_of(tool, command) + "\n\n";
    text += wrap(command != nullptr ? command->summary : tool.description, 0, 0) + "\n\n";
    if (command == nullptr) {
        std::vector<Item> commands;
        commands.reserve(tool.commands.size());
        for (const Command& entry : tool.commands) {
            commands.push_back({std::string(entry.name), std::string(entry.summary)});
        }
        text += item_list("Commands", commands) + '\n';
    } else {
        std::vector<Item> arguments;
        arguments.reserve(command->arguments.size());
        for (const Argument& argument : command->arguments) {
            arguments.push_back({std::string(argument.name), std::string(argument.description)});
        }
        // item_list gives nothing for an empty list, but the newline added to it would leave a
        // stray blank line.
        if (!arguments.empty()) {
            text += item_list("Arguments", arguments) + '\n';
        }
    }
    text +=
        item_list("Options", option_items(command != nullptr ? command->options : tool.options)) +
        '\n';
    for (const std::string_view note : command != nullptr ? command->notes : tool.notes) {
        text += wrap(note, 0, 0) + "\n\n";
    }
    if (command == nullptr && !tool.environment.empty()) {
        std::vector<Item> variables;
        variables.reserve(tool.environment.size());
        for (const EnvironmentVariable& variable : tool.environment) {
            variables.push_back({environment_form(variable), std::string(variable.description)});
        }
        text += item_list("Environment", variables) + '\n';
    }
    if (command != nullptr && !command->examples.empty()) {
        text += "Examples:\n";
        for (const Example& example : command->examples) {
            text += "  " + example_line(tool, *command, example) + '\n';
        }
        text += '\n';
    }
    return text + exit_statuses(command) + '\n';
}

}  // namespace zarn_exchange::tool
