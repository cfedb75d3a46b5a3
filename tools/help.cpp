/*
 * Builds text from the command-line description and returns it as strings: a usage line, a help
 * page, a roff man page and a bash completion script. The public functions at the end walk the
 * CLI11 options of the tool or of one command, and the helpers in the unnamed namespace measure,
 * wrap, escape or quote what they find. usage_of serves both outputs meant for reading: help_text
 * takes it wrapped, man_page takes it on one line. A null command stands for the tool as a whole.
 * Nothing is kept between calls, so the order of calls does not matter.
 */
#include "help.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zarn_exchange::tool {
namespace {

constexpr std::size_t WIDTH = 79;
// Widest column at which descriptions may start. With two blanks before a form and two after it,
// forms of up to 20 characters fit.
constexpr std::size_t MAX_FORM_COLUMN = 24;

// `text` wrapped at word boundaries: the first line after `first` (already
// written by the caller, `first` columns wide), the others indented by
// `indent`.
std::string wrap(std::string_view text, std::size_t first, std::size_t indent) {
    std::string out;
    std::size_t column = first;
    // True until a word stands on the current line. The first word is therefore neither moved down
    // nor given a blank in front, and a word wider than the line gets a line of its own instead of
    // looping.
    bool line_empty = true;
    std::string glued;  // the blanks of a run after the first, kept with the next word
    while (!text.empty()) {
        // The last word has no blank after it: find gives npos, which is cut to the rest of the
        // text, and the removal below is clamped in the same way.
        const std::size_t end = std::min(text.find(' '), text.size());
        std::string word = glued + std::string(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (word.empty() || word.find_first_not_of(' ') == std::string::npos) {
            // Extra blanks inside a line survive: in "a  b" the first blank separates the words
            // and the second is glued on, making " b". Blanks at the start or end of the text are
            // dropped.
            glued = line_empty ? "" : glued + ' ';
            continue;
        }
        glued.clear();
        // The 1 is the separating blank. At column 70 a word of 8 ends at 79 and stays, while a
        // word of 9 would reach 80 and moves to the next line.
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

std::string positional_form(const CLI::Option& option) {
    std::string name = option.get_name(true);
    // An argument that takes several values gets dots inside its brackets, so an optional FILE of
    // this kind reads "[FILE...]".
    if (option.get_items_expected_max() > 1) {
        name += "...";
    }
    return option.get_required() ? name : "[" + name + "]";
}

// Every word of the usage after the program and command name.
std::vector<std::string> usage_words(const CommandLine& line, const CommandEntry* command) {
    std::vector<std::string> words;
    // The tool's own usage shows just the options that take a value; its flags appear in the
    // option list of the help instead.
    if (command == nullptr) {
        for (const CLI::Option* option : named_options_of(line.app)) {
            if (takes_value(*option)) {
                // Form and value name go in as one word, so wrapping cannot part an option from
                // its value.
                words.push_back("[" + option_form(*option) + "]");
            }
        }
        words.emplace_back("COMMAND");
        words.emplace_back("[ARGUMENTS]");
        return words;
    }
    for (const CLI::Option* option : positionals_of(*command->app)) {
        words.push_back(positional_form(*option));
    }
    for (const CLI::Option* option : named_options_of(*command->app)) {
        // The whole list of long names is compared, so an option is left out when "help" is its
        // one long name, not when it has further ones.
        if (option->get_lnames() != std::vector<std::string>{"help"}) {
            words.push_back("[" + option_form(*option) + "]");
        }
    }
    return words;
}

std::string program_and_command(const CommandEntry* command) {
    return std::string(PROGRAM) + (command != nullptr ? " " + command->app->get_name() : "");
}

// "NAME   description" lines, the descriptions in one column.
struct Item {
    std::string form;
    std::string description;
};

std::string item_list(std::string_view title, const std::vector<Item>& items) {
    // No items means no title either, so a caller can append the result without testing the list.
    if (items.empty()) {
        return {};
    }
    // First pass: the column is set by the widest form that still fits the limit. Forms of 6 and
    // 12 characters give 2 + 12 + 2 = 16; a form of 30 is passed over, so that it does not push
    // the other descriptions to the right.
    std::size_t column = 0;
    for (const Item& item : items) {
        if (2 + item.form.size() + 2 <= MAX_FORM_COLUMN) {
            column = std::max(column, 2 + item.form.size() + 2);
        }
    }
    std::string text = std::string(title) + ":\n";
    for (const Item& item : items) {
        std::string entry = "  " + item.form;
        // True for the forms passed over above. A form of 21 makes an entry of 23, and 25 is more
        // than the column can be, so its description starts on the next line, at the same column
        // as the others.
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

std::vector<Item> option_items(const CLI::App& app) {
    std::vector<Item> items;
    for (const CLI::Option* option : named_options_of(app)) {
        items.push_back({option_form(*option), option->get_description()});
    }
    return items;
}

// The exit statuses, each meaning wrapped under itself.
std::string exit_statuses(const CommandEntry* command) {
    std::string text = "Exit status:";
    for (const ExitStatus& status : EXIT_STATUSES) {
        // The help of a command lists just the statuses it can give; the help of the tool lists
        // the whole table.
        if (command != nullptr && !status.given_by(command->id)) {
            continue;
        }
        std::string code = "  " + std::to_string(status.status);
        // A three-digit status takes five columns with its indent, which leaves two blanks before
        // the meaning. The padded size is also the wrap indent, so continued lines start under the
        // meaning.
        code.resize(7, ' ');
        text += "\n" + code + wrap(status.meaning, code.size(), code.size());
    }
    return text;
}

// roff: a backslash is \e, a minus \-, and a line may not start with a dot
// or an apostrophe.
std::string roff(std::string_view text) {
    std::string out;
    // One pass over the input, so the backslashes added here are not escaped again. Font changes
    // and requests must be added by the caller after this call, or they would print as text.
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    // The added \& prints nothing but keeps roff from taking the line as a request. It guards the
    // first character of the argument alone, so text has to be passed in one line at a time.
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) {
        out.insert(0, "\\&");
    }
    return out;
}

// Names in bold, short ones first, then the value name in italics. Short name o, long name output
// and value FILE give \fB\-o\fR, \fB\-\-output\fR \fIFILE\fR.
std::string roff_option(const CLI::Option& option) {
    std::string out;
    const auto add_name = [&out](const std::string& name) {
        out += out.empty() ? "" : ", ";
        out += "\\fB" + roff(name) + "\\fR";
    };
    for (const std::string& name : option.get_snames()) {
        add_name("-" + name);
    }
    for (const std::string& name : option.get_lnames()) {
        add_name("--" + name);
    }
    if (takes_value(option)) {
        out += " \\fI" + roff(option.get_type_name()) + "\\fR";
    }
    return out;
}

// Positional arguments come before the options. After .TP roff takes the next line as the tag and
// what follows as the indented body, so the name and the description must stay on separate lines.
std::string roff_items(const CLI::App& app) {
    std::string out;
    for (const CLI::Option* option : positionals_of(app)) {
        out += ".TP\n\\fI" + roff(option->get_name(true)) + "\\fR\n" +
               roff(option->get_description()) + "\n";
    }
    for (const CLI::Option* option : named_options_of(app)) {
        out += ".TP\n" + roff_option(*option) + "\n" + roff(option->get_description()) + "\n";
    }
    return out;
}

std::string roff_examples(const CommandEntry& command) {
    if (command.examples.empty()) {
        return {};
    }
    // .nf stops roff from joining the examples into a paragraph and .RS indents them. Both last
    // until .fi and .RE, which the return adds.
    std::string out = ".PP\nExamples:\n.PP\n.RS\n.nf\n";
    for (const std::string& example : command.examples) {
        out += roff(std::string(PROGRAM) + " " + example) + "\n";
    }
    return out + ".fi\n.RE\n";
}

// A bash word list, quoted for the script.
std::string bash_words(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) {
        out += out.empty() ? "" : " ";
        // Words are joined as they are, so none may hold a single quote, which would end the
        // quoting, or a blank, which would split it in two for compgen.
        out += word;
    }
    return "'" + out + "'";
}

// All long names of an option are offered for completion; short names are not.
std::vector<std::string> long_names(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : named_options_of(app)) {
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
    }
    return names;
}

}  // namespace

std::string usage_of(const CommandLine& line, const CommandEntry* command, bool wrapped) {
    const std::string start = program_and_command(command);
    std::string text = start;
    // Counts the "Usage: " that the caller puts in front, although it is not part of the result.
    std::size_t column = std::string_view("Usage: ").size() + start.size();
    // Continued lines start under the first word after the command: a start of 18 characters gives
    // column 25 and indent 26. The cap of 30 leaves room for words after a long command name.
    const std::size_t indent = std::min<std::size_t>(column + 1, 30);
    for (const std::string& word : usage_words(line, command)) {
        // When a line breaks, the newline and indent take the place of the separating blank.
        // Without wrapping, the column is counted but has no effect.
        if (wrapped && column + 1 + word.size() > WIDTH) {
            text += '\n';
            text.append(indent, ' ');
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

std::string help_text(const CommandLine& line, const CommandEntry* command) {
    const CLI::App& app = command != nullptr ? *command->app : line.app;
    // The prefix has to match the one whose width usage_of counts, or its lines would break in the
    // wrong place.
    std::string text = "Usage: " + usage_of(line, command) + "\n\n";
    text += wrap(app.get_description(), 0, 0) + "\n\n";
    if (command == nullptr) {
        std::vector<Item> commands;
        commands.reserve(line.commands.size());
        for (const CommandEntry& entry : line.commands) {
            commands.push_back({entry.app->get_name(), entry.app->get_description()});
        }
        text += item_list("Commands", commands) + '\n';
    } else {
        std::vector<Item> arguments;
        for (const CLI::Option* option : positionals_of(app)) {
            arguments.push_back({option->get_name(true), option->get_description()});
        }
        // The blank line after the list is added here, not by item_list, so an empty list has to
        // be tested to avoid a stray one.
        if (!arguments.empty()) {
            text += item_list("Arguments", arguments) + '\n';
        }
    }
    text += item_list("Options", option_items(app)) + '\n';
    for (const std::string& note : command != nullptr ? command->notes : line.notes) {
        text += wrap(note, 0, 0) + "\n\n";
    }
    if (command != nullptr && !command->examples.empty()) {
        text += "Examples:\n";
        for (const std::string& example : command->examples) {
            // Examples are not wrapped, so each stays on one line however long it is.
            text += "  " + std::string(PROGRAM) + " " + example + '\n';
        }
        text += '\n';
    }
    return text + exit_statuses(command) + '\n';
}

std::string man_page(const CommandLine& line) {
    // A line that starts with .\" is a roff comment and does not show in the page.
    std::string out = ".\\\" The help texts of zarn-exchange, as a man page; made by the build.\n";
    // The fields are title, section, date, source and manual name. The date is left empty.
    out += ".TH ZARN\\-EXCHANGE 1 \"\" \"" + roff(version_line()) + "\" \"User Commands\"\n";
    out +=
        ".SH NAME\nzarn\\-exchange \\- plan transfers over the exchange of the Zarn tile "
        "processor\n";
    // Between .nf and .fi each usage keeps its own line. The usage is asked for unwrapped, since
    // the breaks and indents made for the help would show up here.
    out += ".SH SYNOPSIS\n.nf\n" + roff(usage_of(line, nullptr, false)) + "\n";
    for (const CommandEntry& command : line.commands) {
        out += roff(usage_of(line, &command, false)) + "\n";
    }
    out += ".fi\n.SH DESCRIPTION\n" + roff(line.app.get_description()) + "\n";
    for (const std::string& note : line.notes) {
        out += ".PP\n" + roff(note) + "\n";
    }
    out += ".SH OPTIONS\n" + roff_items(line.app);
    out += ".SH COMMANDS\n";
    for (const CommandEntry& command : line.commands) {
        out += ".SS " + command.app->get_name() + "\n.nf\n" +
               roff(usage_of(line, &command, false)) + "\n.fi\n.PP\n" +
               roff(command.app->get_description()) + "\n" + roff_items(*command.app);
        for (const std::string& note : command.notes) {
            out += ".PP\n" + roff(note) + "\n";
        }
        out += roff_examples(command);
    }
    // The quotes keep the two words together as one argument. The whole status table follows, not
    // filtered by command.
    out += ".SH \"EXIT STATUS\"\n";
    for (const ExitStatus& status : EXIT_STATUSES) {
        out += ".TP\n" + std::to_string(status.status) + "\n" + roff(status.meaning) + "\n";
    }
    return out;
}

std::string bash_completion(const CommandLine& line) {
    std::vector<std::string> commands;
    for (const std::string_view name : line.command_names()) {
        commands.emplace_back(name);
    }
    // The values of an option, by command and option: a fixed set, files,
    // or anything (no completion).
    std::string values;
    std::set<std::string> value_options;
    // Adds one arm per option to the script's case on "$command,$prev", such as "plan,--format)
    // ...; return ;;", and notes the option's name for the loop that looks for the command.
    const auto add_values = [&](const std::string& command, const CLI::App& app) {
        for (const CLI::Option* option : named_options_of(app)) {
            // Flags have no value to complete, and an option without a long name has nothing to
            // serve as a key.
            if (!takes_value(*option) || option->get_lnames().empty()) {
                continue;
            }
            const std::string name = "--" + option->get_lnames().front();
            value_options.insert(name);
            std::string completion;
            if (const Choices* choices = line.choices_of(*option)) {
                completion =
                    "COMPREPLY=($(compgen -W " + bash_words(choices->values) + " -- \"$cur\"))";
            } else if (option->get_type_name() == "FILE") {
                completion = "COMPREPLY=($(compgen -f -- \"$cur\"))";
            } else {
                // An empty reply followed by the return offers nothing, instead of falling through
                // to the options and arguments.
                completion = "COMPREPLY=()";
            }
            values += "        " + command + "," + name + ") " + completion + "; return ;;\n";
        }
    };
    // The * matches any command, and none, so the tool's options complete alike everywhere. Bash
    // takes the first arm that matches, so these win over a command's option of the same name.
    add_values("*", line.app);
    // This arm holds while no command has been typed: the next plain word is then completed from
    // the command names.
    std::string options =
        "        '') options=" + bash_words(long_names(line.app)) + "; arguments=commands ;;\n";
    for (const CommandEntry& command : line.commands) {
        const std::string name = command.app->get_name();
        add_values(name, *command.app);
        // Decided by the positional's name; if several match, the last one counts.
        std::string arguments = "none";
        for (const CLI::Option* positional : positionals_of(*command.app)) {
            if (positional->get_name(true) == "FILE") {
                arguments = "files";
            } else if (positional->get_name(true) == "COMMAND") {
                arguments = "commands";
            }
        }
        options += "        " + name + ") options=" + bash_words(long_names(*command.app)) +
                   "; arguments=" + arguments + " ;;\n";
    }
    // The set has removed names shared by several commands and sorted the rest, so the pattern
    // comes out in a fixed order.
    std::vector<std::string> value_list(value_options.begin(), value_options.end());
    std::string value_pattern;
    for (const std::string& option : value_list) {
        value_pattern += (value_pattern.empty() ? "" : "|") + option;
    }

    // The script first looks for the command among the words before the cursor. A value option
    // makes it skip the next word, so in "--format plan" the word plan is not mistaken for a
    // command. It then tries the value arms, which return, and after them the options or arguments
    // of the command found.
    return "# bash completion for zarn-exchange; made by the build from the tool's help texts.\n"
           "_zarn_exchange() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local command='' i\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        case ${COMP_WORDS[i]} in\n"
           "        " +
           [&] {
               // Called on the spot, so that the joined command names land inside the case pattern
               // being written.
               std::string pattern;
               for (const std::string& name : commands) {
                   pattern += (pattern.empty() ? "" : "|") + name;
               }
               return pattern;
           }() +
           ") command=${COMP_WORDS[i]}; break ;;\n"
           "        " +
           value_pattern +
           ") ((i++)) ;;\n"
           "        esac\n"
           "    done\n"
           "    case \"$command,$prev\" in\n" +
           values +
           "    esac\n"
           "    local options arguments\n"
           "    case \"$command\" in\n" +
           options +
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "    elif [[ $arguments == commands ]]; then\n"
           "        COMPREPLY=($(compgen -W " +
           bash_words(commands) +
           " -- \"$cur\"))\n"
           "    elif [[ $arguments == files ]]; then\n"
           "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "complete -F _zarn_exchange zarn-exchange\n";
}

}  // namespace zarn_exchange::tool
