#include "cli/man_page.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "cli/help.hpp"
#include "io/exit_status.hpp"
#include "text/escape.hpp"

namespace zarn_exchange::tool {
namespace {

// What a man page's text is indented by, as wide as what starts the help's
// first line, so that the usage wraps on the page as in the help.
constexpr std::size_t MAN_PAGE_INDENT = 7;
static_assert(USAGE_LABEL.size() == MAN_PAGE_INDENT);

// The page's title is the program's name in capitals.
std::string upper_case(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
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

std::string roff_items(std::span<const Argument> arguments, std::span<const Option> options) {
    std::string out;
    for (const Argument& argument : arguments) {
        out += ".TP\n\\fI" + roff_escaped(argument.name) + "\\fR\n" +
               roff_text(argument.description) + "\n";
    }
    for (const Option& option : options) {
        out += ".TP\n" + roff_option(option) + "\n" + roff_text(option_description(option)) + "\n";
    }
    return out;
}

std::string roff_examples(const Tool& tool, const Command& command) {
    if (command.examples.empty()) {
        return {};
    }
    std::string out = ".PP\nExamples:\n.PP\n.RS\n.nf\n";
    for (const Example& example : command.examples) {
        out += roff_escaped(example_line(tool, command, example)) + "\n";
    }
    return out + ".fi\n.RE\n";
}

}  // namespace

std::string man_page(const Tool& tool, std::string_view version, std::string_view date) {
    // Usage lines wrapped as the help wraps them after "Usage: ", which is
    // as wide as the page's indent: within 80 columns on the page too.
    const auto usage = [&tool](const Command* command) {
        return ".nf\n" + roff_escaped(usage_of(tool, command, MAN_PAGE_INDENT)) + "\n.fi\n";
    };
    const std::string program = roff_escaped(tool.program);
    std::string out = ".\\\" The help texts of " + std::string(tool.program) +
                      ", as a man page; made by the build.\n";
    out += ".TH " + roff_escaped(upper_case(std::string(tool.program))) + " 1 " +
           std::string(date) + " \"" + roff_escaped(version) + "\" \"User Commands\"\n";
    out += ".SH NAME\n" + program + " \\- " + roff_escaped(tool.purpose) + "\n";
    out += ".SH SYNOPSIS\n" + usage(nullptr);
    for (const Command& command : tool.commands) {
        out += usage(&command);
    }
    out += ".SH DESCRIPTION\n" + roff_text(tool.description) + "\n";
    for (const std::string_view note : tool.notes) {
        out += ".PP\n" + roff_text(note) + "\n";
    }
    out += ".SH OPTIONS\n" + roff_items({}, tool.options);
    out += ".SH COMMANDS\n";
    for (const Command& command : tool.commands) {
        out += ".SS " + std::string(command.name) + "\n" + usage(&command) + ".PP\n" +
               roff_text(command.summary) + "\n" + roff_items(command.arguments, command.options);
        for (const std::string_view note : command.notes) {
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

}  // namespace zarn_exchange::tool
