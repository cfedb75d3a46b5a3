// The tool's command line, described once: every command with its
// arguments, options, notes and examples. The parser, the help texts, the man
// page and the shell completion are all made from this description, so they
// cannot drift apart.
#pragma once

#include <CLI/CLI.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "exit_status.hpp"
#include "wording.hpp"

namespace zarn_exchange::tool {

inline constexpr std::string_view PROGRAM = "zarn-exchange";

struct CommandEntry {
    CLI::App* app = nullptr;
    Command id = Command::Plan;
    std::vector<std::string> notes;     // paragraphs after the options
    std::vector<std::string> examples;  // command lines, without the program name
};

// The values an option takes, when they are a fixed set.
struct Choices {
    std::vector<std::string> values;
    bool any_case = false;  // --log takes DEBUG as well as debug
};

struct CommandLine {
    CLI::App app;
    std::vector<CommandEntry> commands;  // in the order the help lists them
    std::vector<std::string> notes;      // the tool's own, after its options
    std::map<const CLI::Option*, Choices> choices;

    // Where the parsed values go.
    std::string log_level;
    CLI::Option* log_option = nullptr;
    PlanOptions plan;
    BatchOptions batch;
    DecodeOptions decode;
    EncodeOptions encode;
    WhereOptions where;
    MapOptions map;
    std::string map_from;
    std::string map_to;
    CLI::Option* map_from_option = nullptr;
    CLI::Option* map_to_option = nullptr;
    std::string help_topic;

    CommandLine();
    // The parser holds the addresses of the values above.
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;
    CommandLine(CommandLine&&) = delete;
    CommandLine& operator=(CommandLine&&) = delete;
    ~CommandLine() = default;

    [[nodiscard]] const CommandEntry* command_named(std::string_view name) const;
    [[nodiscard]] std::vector<std::string_view> command_names() const;
    [[nodiscard]] const Choices* choices_of(const CLI::Option& option) const;
};

// The version line: "zarn-exchange 0.3.0", and the commit when the tool was
// built from a git checkout: "zarn-exchange 0.3.0 (git 1a2b3c4)".
[[nodiscard]] std::string version_line();

// The option takes a value; a flag takes none.
[[nodiscard]] inline bool takes_value(const CLI::Option& option) {
    return option.get_expected_max() != 0;
}

// An option's names and value as a user types them: "--format FORMAT",
// "-h, --help".
[[nodiscard]] std::string option_form(const CLI::Option& option);

// The positional arguments and the named options of a command, in the order
// they were declared.
[[nodiscard]] std::vector<const CLI::Option*> positionals_of(const CLI::App& command);
[[nodiscard]] std::vector<const CLI::Option*> named_options_of(const CLI::App& command);

}  // namespace zarn_exchange::tool
