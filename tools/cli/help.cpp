#include "cli/help.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "io/exit_status.hpp"
#include "text/escape.hpp"
#include "text/wording.hpp"

namespace zarn_exchange::tool {
namespace {

constexpr std::size_t WIDTH = 79;
// What starts the help's first line, and what a man page's text is indented
// by, which is as wide.
constexpr std::string_view USAGE_LABEL = "Usage: ";
constexpr std::size_t MAN_PAGE_INDENT = 7;
static_assert(USAGE_LABEL.size() == MAN_PAGE_INDENT);
constexpr std::size_t MAX_FORM_COLUMN = 24;

// `text` wrapped at word boundaries: the first line after `first` (already
// written by the caller, `first` columns wide), the others indented by
// `indent`.
std::string wrap(std::string_view text, std::size_t first, std::size_t indent) {
    std::string out;
    std::size_t column = first;
    bool line_empty = true;
    std::string glued;  // the blanks of a run after the first, kept with the next word
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(' '), text.size());
        std::string word = glued + std::string(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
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

std::string positional_form(const Argument& argument) {
    std::string name(argument.name);
    if (argument.repeated) {
        name += "...";
    }
    return argument.required ? name : "[" + name + "]";
}

// Every word of the usage after the program and command name.
std::vector<std::string> usage_words(const Tool& tool, const Command* command) {
    std::vector<std::string> words;
    if (command == nullptr) {
        for (const Option& option : tool.options) {
            if (option.takes_value()) {
                words.push_back("[" + option_form(option) + "]");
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
        if (option.name != "--help") {
            words.push_back("[" + option_form(option) + "]");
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

std::vector<Item> option_items(const std::vector<Option>& options) {
    std::vector<Item> items;
    items.reserve(options.size());
    for (const Option& option : options) {
        items.push_back({option_form(option), option.description});
    }
    return items;
}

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

// Running text for the man page: escaped a word at a time, so that a word
// that starts a line after wrapping is never read as a request, and wrapped
// as the help is, so that no line of the page's source passes 80 columns.
std::string roff_text(std::string_view text) {
    std::string escaped;
    for (std::size_t from = 0; from <= text.size();) {
        const std::size_t end = std::min(text.find(' ', from), text.size());
        escaped += from == 0 ? "" : " ";
        escaped += roff_escaped(text.substr(from, end - from));
        from = end + 1;
    }
    return wrap(escaped, 0, 0);
}

std::string roff_option(const Option& option) {
    std::string out;
    const auto add_name = [&out](std::string_view name) {
        out += out.empty() ? "" : ", ";
        out += "\\fB" + roff_escaped(name) + "\\fR";
    };
    if (!option.short_name.empty()) {
        add_name(option.short_name);
    }
    add_name(option.name);
    if (option.takes_value()) {
        out += " \\fI" + roff_escaped(option.value_name) + "\\fR";
    }
    return out;
}

std::string roff_items(const std::vector<Argument>& arguments, const std::vector<Option>& options) {
    std::string out;
    for (const Argument& argument : arguments) {
        out += ".TP\n\\fI" + roff_escaped(argument.name) + "\\fR\n" +
               roff_text(argument.description) + "\n";
    }
    for (const Option& option : options) {
        out += ".TP\n" + roff_option(option) + "\n" + roff_text(option.description) + "\n";
    }
    return out;
}

std::string roff_examples(const Tool& tool, const Command& command) {
    if (command.examples.empty()) {
        return {};
    }
    std::string out = ".PP\nExamples:\n.PP\n.RS\n.nf\n";
    for (const Example& example : command.examples) {
        out += roff_escaped(example_line(tool, example)) + "\n";
    }
    return out + ".fi\n.RE\n";
}

// A bash word list, quoted for the script.
std::string bash_words(const std::vector<std::string>& words) {
    return "'" + join(words, " ") + "'";
}

std::vector<std::string> long_names(const std::vector<Option>& options) {
    std::vector<std::string> names;
    names.reserve(options.size());
    for (const Option& option : options) {
        names.emplace_back(option.name);
    }
    return names;
}

}  // namespace

std::string usage_of(const Tool& tool, const Command* command, std::size_t margin) {
    const std::string start = program_and_command(tool, command);
    std::string text = start;
    std::size_t column = USAGE_LABEL.size() + start.size();
    const std::size_t indent = std::min<std::size_t>(column + 1, 30);
    for (const std::string& word : usage_words(tool, command)) {
        if (column + 1 + word.size() > WIDTH) {
            text += '\n';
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
            commands.push_back({std::string(entry.name), entry.summary});
        }
        text += item_list("Commands", commands) + '\n';
    } else {
        std::vector<Item> arguments;
        arguments.reserve(command->arguments.size());
        for (const Argument& argument : command->arguments) {
            arguments.push_back({std::string(argument.name), argument.description});
        }
        if (!arguments.empty()) {
            text += item_list("Arguments", arguments) + '\n';
        }
    }
    text +=
        item_list("Options", option_items(command != nullptr ? command->options : tool.options)) +
        '\n';
    for (const std::string& note : command != nullptr ? command->notes : tool.notes) {
        text += wrap(note, 0, 0) + "\n\n";
    }
    if (command == nullptr && !tool.environment.empty()) {
        std::vector<Item> variables;
        variables.reserve(tool.environment.size());
        for (const EnvironmentVariable& variable : tool.environment) {
            variables.push_back({environment_form(variable), variable.description});
        }
        text += item_list("Environment", variables) + '\n';
    }
    if (command != nullptr && !command->examples.empty()) {
        text += "Examples:\n";
        for (const Example& example : command->examples) {
            text += "  " + example_line(tool, example) + '\n';
        }
        text += '\n';
    }
    return text + exit_statuses(command) + '\n';
}

std::string man_page(const Tool& tool, std::string_view version, std::string_view date) {
    // Usage lines wrapped as the help wraps them after "Usage: ", which is
    // as wide as the page's indent: within 80 columns on the page too.
    const auto usage = [&tool](const Command* command) {
        return ".nf\n" + roff_escaped(usage_of(tool, command, MAN_PAGE_INDENT)) + "\n.fi\n";
    };
    std::string out = ".\\\" The help texts of zarn-exchange, as a man page; made by the build.\n";
    out += ".TH ZARN\\-EXCHANGE 1 " + std::string(date) + " \"" + roff_escaped(version) +
           "\" \"User Commands\"\n";
    out +=
        ".SH NAME\nzarn\\-exchange \\- plan transfers over the exchange of the Zarn tile "
        "processor\n";
    out += ".SH SYNOPSIS\n" + usage(nullptr);
    for (const Command& command : tool.commands) {
        out += usage(&command);
    }
    out += ".SH DESCRIPTION\n" + roff_text(tool.description) + "\n";
    for (const std::string& note : tool.notes) {
        out += ".PP\n" + roff_text(note) + "\n";
    }
    out += ".SH OPTIONS\n" + roff_items({}, tool.options);
    out += ".SH COMMANDS\n";
    for (const Command& command : tool.commands) {
        out += ".SS " + std::string(command.name) + "\n" + usage(&command) + ".PP\n" +
               roff_text(command.summary) + "\n" + roff_items(command.arguments, command.options);
        for (const std::string& note : command.notes) {
            out += ".PP\n" + roff_text(note) + "\n";
        }
        out += roff_examples(tool, command);
    }
    if (!tool.environment.empty()) {
        out += ".SH ENVIRONMENT\n";
        for (const EnvironmentVariable& variable : tool.environment) {
            out += ".TP\n\\fB" + roff_escaped(variable.name) + "\\fR=\\fI" +
                   roff_escaped(variable.value_name) + "\\fR\n" + roff_text(variable.description) +
                   "\n";
        }
    }
    out += ".SH \"EXIT STATUS\"\n";
    for (const ExitStatus& status : EXIT_STATUSES) {
        out += ".TP\n" + std::to_string(status.status) + "\n" + roff_text(status.meaning) + "\n";
    }
    if (!tool.see_also.empty()) {
        out += ".SH \"SEE ALSO\"\n";
        for (std::size_t i = 0; i < tool.see_also.size(); ++i) {
            out += (i == 0 ? "" : ".PP\n") + roff_text(tool.see_also[i]) + "\n";
        }
    }
    return out;
}

std::string bash_completion(const Tool& tool) {
    std::vector<std::string> commands;
    for (const std::string_view name : tool.command_names()) {
        commands.emplace_back(name);
    }
    // The values of an option, by command and option: a fixed set, files,
    // or anything (no completion).
    std::string values;
    std::set<std::string> value_options;
    const auto add_values = [&](const std::string& command, const std::vector<Option>& options) {
        for (const Option& option : options) {
            if (!option.takes_value()) {
                continue;
            }
            const std::string name(option.name);
            value_options.insert(name);
            std::string completion;
            if (!option.choices.empty()) {
                completion = "_zarn_exchange_words " + bash_words(option.choices);
            } else if (option.completion == Completion::Files) {
                completion = "_zarn_exchange_files";
            } else {
                completion = "COMPREPLY=()";
            }
            values += "    " + command + "," + name + ") " + completion + "; return ;;\n";
        }
    };
    add_values("*", tool.options);
    // What each command's arguments complete to, one word per argument, and
    // whether the last takes every argument after it.
    const auto kind = [](Completion completion) {
        switch (completion) {
        case Completion::Files: return std::string("files");
        case Completion::Commands: return std::string("commands");
        case Completion::None: break;
        }
        return std::string("none");
    };
    std::string options = "    '') options=" + bash_words(long_names(tool.options)) +
                          "; kinds=(commands); repeated=0 ;;\n";
    for (const Command& command : tool.commands) {
        const std::string name(command.name);
        add_values(name, command.options);
        std::vector<std::string> kinds;
        kinds.reserve(command.arguments.size());
        for (const Argument& argument : command.arguments) {
            kinds.push_back(kind(argument.completion));
        }
        const bool repeated = !command.arguments.empty() && command.arguments.back().repeated;
        options += "    " + name + ") options=" + bash_words(long_names(command.options)) +
                   "; kinds=(" + join(kinds, " ") + "); repeated=" + (repeated ? "1" : "0") +
                   " ;;\n";
    }
    const std::string value_pattern =
        join(std::vector<std::string>(value_options.begin(), value_options.end()), "|");
    const std::string command_pattern = join(commands, "|");

    // COMPREPLY is filled a line at a time, so that a file name with a space
    // stays one name; bash's readline then quotes it, and puts no space
    // after a directory's '/', so that its files can follow.
    return "# shellcheck shell=bash\n"
           "# bash completion for zarn-exchange; made by the build from the tool's help texts.\n"
           "\n"
           "# The words of $1 that start with $cur.\n"
           "_zarn_exchange_words() {\n"
           "    mapfile -t COMPREPLY < <(compgen -W \"$1\" -- \"$cur\")\n"
           "}\n"
           "\n"
           "# The files and directories whose names start with $cur, directories with a '/'.\n"
           "_zarn_exchange_files() {\n"
           "    local name\n"
           "    local -A folders=()\n"
           "    # Folders named as compgen names files: '~/dir' stays unexpanded, where\n"
           "    # [[ -d ]] would find no folder.\n"
           "    while IFS= read -r name; do\n"
           "        folders[$name]=1\n"
           "    done < <(compgen -d -- \"$cur\")\n"
           "    COMPREPLY=()\n"
           "    while IFS= read -r name; do\n"
           "        [[ -n ${folders[$name]-} ]] && name+=/\n"
           "        COMPREPLY+=(\"$name\")\n"
           "    done < <(compgen -f -- \"$cur\")\n"
           "    compopt -o filenames 2>/dev/null\n"
           "    if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == */ ]]; then\n"
           "        compopt -o nospace 2>/dev/null\n"
           "    fi\n"
           "    return 0\n"
           "}\n"
           "\n"
           "_zarn_exchange() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    # bash splits --format=json at the '=': its value completes as after --format.\n"
           "    if [[ $cur == = ]]; then\n"
           "        cur=''\n"
           "    elif [[ $prev == = ]]; then\n"
           "        prev=${COMP_WORDS[COMP_CWORD-2]}\n"
           "    fi\n"
           "    # The command, and how many of its arguments come before the word.\n"
           "    local command='' given=0 i\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        case ${COMP_WORDS[i]} in\n"
           "        " +
           value_pattern +
           ")\n"
           "            i=$((i + 1))\n"
           "            if [[ ${COMP_WORDS[i]} == = ]]; then i=$((i + 1)); fi ;;\n"
           "        -*) ;;\n"
           "        *)\n"
           "            if [[ -n $command ]]; then\n"
           "                given=$((given + 1))\n"
           "            else\n"
           "                case ${COMP_WORDS[i]} in " +
           command_pattern +
           ") command=${COMP_WORDS[i]} ;; esac\n"
           "            fi ;;\n"
           "        esac\n"
           "    done\n"
           "    case \"$command,$prev\" in\n" +
           values +
           "    esac\n"
           "    local options kinds repeated kind=none\n"
           "    case \"$command\" in\n" +
           options +
           "    esac\n"
           "    if ((given < ${#kinds[@]})); then\n"
           "        kind=${kinds[given]}\n"
           "    elif ((repeated)); then\n"
           "        kind=${kinds[-1]}\n"
           "    fi\n"
           "    if [[ $cur == -* ]]; then\n"
           "        _zarn_exchange_words \"$options\"\n"
           "    elif [[ $kind == commands ]]; then\n"
           "        _zarn_exchange_words " +
           bash_words(commands) +
           "\n"
           "    elif [[ $kind == files ]]; then\n"
           "        _zarn_exchange_files\n"
           "    fi\n"
           "}\n"
           "complete -F _zarn_exchange zarn-exchange\n";
}

}  // namespace zarn_exchange::tool
