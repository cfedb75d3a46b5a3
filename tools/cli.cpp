/*
 * Turns argv into one command run and an exit status. The arguments are read twice:
 * ArgumentScanner first checks them and words the error messages, then CLI11 parses a reordered
 * copy in which options stand before "--" and the command's own arguments after it. Help and
 * version are answered between the two, so they need neither a complete command nor a log sink.
 * Only then is the sink installed and the command run. A CommandLine made in run() is shared by
 * all the steps and has to outlive them, since the scan result points to its command entry.
 */
#include "cli.hpp"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "commands.hpp"
#include "exit_status.hpp"
#include "help.hpp"
#include "log_sink.hpp"
#include "output.hpp"
#include "suggest.hpp"
#include "tokenizer.hpp"

namespace zarn_exchange::tool {
namespace {

namespace zx = zarn_exchange;

// What the arguments ask for, once they are known to be well formed.
struct Scan {
    // Stays null until a first argument names a command. scan() lets a null through only together
    // with help or version, so run() may dereference it once those two are dealt with.
    const CommandEntry* command = nullptr;
    bool help = false;
    bool version = false;
    // The arguments for the parser, options first and the command's own
    // arguments after "--", so that none of them can be read as anything
    // else (a file named "plan" as a command, say).
    std::vector<std::string> parser_arguments;
};

std::string quoted(std::string_view text) { return "'" + printable(text) + "'"; }

// " (did you mean 'plan'?)" when one of `known` is close to `typed`.
std::string suggestion(std::string_view typed, const std::vector<std::string_view>& known) {
    const auto nearest = nearest_name(typed, known);
    return nearest ? "; did you mean " + quoted(*nearest) + "?" : "";
}

// The names come without their dashes, as CLI11 stores them, and the views point into the options'
// own strings, so they are good only while the app lives.
std::vector<std::string_view> option_names(const CLI::App& app) {
    std::vector<std::string_view> names;
    for (const CLI::Option* option : named_options_of(app)) {
        for (const std::string& name : option->get_lnames()) {
            names.emplace_back(name);
        }
    }
    return names;
}

// Takes the name with its dashes, which also choose the list to search: "--log" is compared as
// "log" with the long names, "-h" as "h" with the short ones. The whole rest must match, so short
// options cannot be bundled or have a value attached.
const CLI::Option* find_option(const CLI::App& app, std::string_view name) {
    for (const CLI::Option* option : named_options_of(app)) {
        if (name.starts_with("--")) {
            for (const std::string& long_name : option->get_lnames()) {
                if (name.substr(2) == long_name) {
                    return option;
                }
            }
        } else {
            for (const std::string& short_name : option->get_snames()) {
                if (name.substr(1) == short_name) {
                    return option;
                }
            }
        }
    }
    return nullptr;
}

// "--" passes this test too, so a caller has to look for the end of options first.
bool is_option_like(std::string_view argument) {
    // "-" is standard input, and "-5" a (refused) number: both are arguments.
    return argument.size() > 1 && argument[0] == '-' && (argument[1] < '0' || argument[1] > '9');
}

bool in_any_case(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal would otherwise read past the end of a
    // shorter b. The casts are needed since tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Good for one scan() only, since the command, the options and the count of arguments build up in
// the members. It holds views into argv and a reference to the command line, and copies neither.
class ArgumentScanner {
public:
    ArgumentScanner(const CommandLine& line, int argc, char** argv)
        : line_(line), arguments_(argv + 1, argv + argc) {}

    // The first problem with the arguments, as a message, or what they ask.
    // Problems with options come before those with the command's arguments,
    // which may only be miscounted because of them.
    std::expected<Scan, std::string> scan() {
        // Some parsers read "++" as the end of a command's arguments, which
        // would silently drop what follows: it is named before anything else.
        for (const std::string_view argument : arguments_) {
            // Whatever follows "--" is taken literally, so a later "++" is not refused.
            if (argument == "--") {
                break;
            }
            if (argument == "++") {
                return std::unexpected(
                    "\"++\" is not an argument of any command\nRun 'zarn-exchange --help' for the "
                    "arguments each takes.");
            }
        }
        bool options_ended = false;
        // Only the first such problem is kept, and it is held back until the loop has seen every
        // option. With "nonsense --bogus", where neither is known, the message is about --bogus.
        std::optional<std::string> argument_problem;
        std::vector<std::string> command_arguments;
        for (std::size_t i = 0; i < arguments_.size(); ++i) {
            const std::string_view argument = arguments_[i];
            // Only the first "--" is dropped here; a second one is an ordinary argument. The
            // parser gets its own "--" further down.
            if (!options_ended && argument == "--") {
                options_ended = true;
                continue;
            }
            if (!options_ended && is_option_like(argument)) {
                // option() moves i on when the value is a separate argument, so the start is
                // remembered and the whole span copied: "--log LEVEL" gives two entries,
                // "--log=LEVEL" one.
                const std::size_t first = i;
                if (auto problem = option(i)) {
                    return std::unexpected(*problem);
                }
                options_.insert(options_.end(),
                                arguments_.begin() + static_cast<std::ptrdiff_t>(first),
                                arguments_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                continue;
            }
            // Later arguments are skipped, but the loop goes on so that a bad option after them is
            // still found.
            if (argument_problem) {
                continue;
            }
            // The argument that names the command is not stored with the others, because its name
            // is put in front of the options below.
            if (scan_.command == nullptr) {
                argument_problem = positional(argument);
            } else {
                argument_problem = positional(argument);
                command_arguments.emplace_back(argument);
            }
        }
        if (argument_problem) {
            return std::unexpected(*argument_problem);
        }
        // The program name takes the first place, as in argv, and run() leaves it out again when
        // it reverses the list. The command comes next, so options typed before it end up behind
        // it: "--log LEVEL plan A" becomes "plan --log LEVEL -- A".
        scan_.parser_arguments.emplace_back(PROGRAM);
        if (scan_.command != nullptr) {
            scan_.parser_arguments.push_back(scan_.command->app->get_name());
        }
        scan_.parser_arguments.insert(scan_.parser_arguments.end(), options_.begin(),
                                      options_.end());
        scan_.parser_arguments.emplace_back("--");
        scan_.parser_arguments.insert(scan_.parser_arguments.end(), command_arguments.begin(),
                                      command_arguments.end());
        // Returning before the checks below lets "plan --help" work without the command's
        // arguments. Problems already found in the loop still win over help.
        if (scan_.help || scan_.version) {
            return scan_;
        }
        if (scan_.command == nullptr) {
            return std::unexpected("no command given: the commands are " +
                                   join_words(line_.command_names(), "and") + "\nRun '" +
                                   std::string(PROGRAM) + " --help' for what each does.");
        }
        // Arguments fill the positionals from the left, so those from positionals_given_ on are
        // empty. With three required and one given, the last two are named in one message;
        // optional ones are passed over.
        const auto positionals = positionals_of(*scan_.command->app);
        std::string missing;
        for (std::size_t i = positionals_given_; i < positionals.size(); ++i) {
            if (positionals[i]->get_required()) {
                missing += (missing.empty() ? "" : " ") + positionals[i]->get_name(true);
            }
        }
        if (!missing.empty()) {
            return std::unexpected(command_prefix() + "missing " + missing + usage_hint());
        }
        return scan_;
    }

private:
    [[nodiscard]] std::string command_prefix() const {
        return scan_.command != nullptr ? scan_.command->app->get_name() + ": " : std::string();
    }

    [[nodiscard]] std::string usage_hint() const {
        return "\nUsage: " + usage_of(line_, scan_.command) + "\nRun '" + std::string(PROGRAM) +
               " help" + (scan_.command != nullptr ? " " + scan_.command->app->get_name() : "") +
               "' for more.";
    }

    // Returns a problem, or nothing when the argument is accepted. The first call picks the
    // command and is not counted; later calls count towards that command's positionals.
    std::optional<std::string> positional(std::string_view argument) {
        if (scan_.command == nullptr) {
            scan_.command = line_.command_named(argument);
            if (scan_.command == nullptr) {
                return quoted(argument) + " is not a command" +
                       suggestion(argument, line_.command_names()) + "\nThe commands are " +
                       join_words(line_.command_names(), "and") + "; run '" + std::string(PROGRAM) +
                       " --help' for what each does.";
            }
            return std::nullopt;
        }
        const auto positionals = positionals_of(*scan_.command->app);
        // When all positionals are filled, one more argument fits only if the last of them takes
        // several items; it then absorbs the rest.
        const bool takes_more = !positionals.empty() &&
                                (positionals_given_ < positionals.size() ||
                                 positionals.back()->get_items_expected_max() > 1);
        if (!takes_more) {
            return command_prefix() + "unexpected argument " + quoted(argument) + usage_hint();
        }
        // The topic of help is checked here so that a misspelt command gets a suggestion, and so
        // that run_command can look it up again and find it.
        if (scan_.command->id == Command::Help && line_.command_named(argument) == nullptr) {
            return "help: " + quoted(argument) + " is not a command" +
                   suggestion(argument, line_.command_names());
        }
        ++positionals_given_;
        return std::nullopt;
    }

    // Checks the option at index `at`, and moves `at` onto its value when that is the next
    // argument, so that the caller's loop steps over both.
    std::optional<std::string> option(std::size_t& at) {
        const std::string_view argument = arguments_[at];
        // Only long options are split at "=". "--name=" gives an empty value, which counts as
        // given and does not take the next argument.
        const std::size_t equals = argument.starts_with("--") ? argument.find('=')
                                                              : std::string_view::npos;
        const std::string_view name = argument.substr(0, equals);
        std::optional<std::string_view> value;
        if (equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
        }
        // The command's own options are searched before the general ones, so on a shared name the
        // command's wins. Before a command is named, only general options are found here.
        const CLI::Option* option =
            scan_.command != nullptr ? find_option(*scan_.command->app, name) : nullptr;
        if (option == nullptr) {
            option = find_option(line_.app, name);
        }
        if (option == nullptr) {
            return unknown_option(name);
        }
        const std::vector<std::string>& long_names = option->get_lnames();
        // The long name decides, so a short form of the same option sets the flag as well.
        if (std::find(long_names.begin(), long_names.end(), "help") != long_names.end()) {
            scan_.help = true;
        } else if (std::find(long_names.begin(), long_names.end(), "version") != long_names.end()) {
            scan_.version = true;
        }
        if (!takes_value(*option)) {
            // A flag may still be written with "=true" or "=false"; any other value is refused.
            if (value && !(*value == "true" || *value == "false")) {
                return command_prefix() + std::string(name) + " takes no value, but was given " +
                       quoted(*value) + ": give " + std::string(name) + " alone";
            }
            return std::nullopt;
        }
        if (!value) {
            if (at + 1 == arguments_.size()) {
                return command_prefix() + std::string(name) +
                       " needs a value: " + option_form(*option) + accepted(*option);
            }
            // The next argument is taken whatever it looks like, even if it starts with a dash.
            value = arguments_[++at];
        }
        if (const Choices* choices = line_.choices_of(*option)) {
            const auto& values = choices->values;
            // An option without a fixed set of values skips this check. any_case belongs to each
            // set, so some may ignore case while others do not.
            const bool known = std::any_of(values.begin(), values.end(), [&](const std::string& v) {
                return choices->any_case ? in_any_case(v, *value) : v == *value;
            });
            if (!known) {
                return command_prefix() + std::string(name) + ": " + quoted(*value) +
                       " is not one of its values" +
                       suggestion(*value, {values.begin(), values.end()}) + accepted(*option);
            }
        }
        return std::nullopt;
    }

    // ": text or json", for an option with a fixed set of values.
    [[nodiscard]] std::string accepted(const CLI::Option& option) const {
        const Choices* choices = line_.choices_of(option);
        if (choices == nullptr) {
            return {};
        }
        return "\nIt takes " + join_words(choices->values, "or") + '.';
    }

    [[nodiscard]] std::string unknown_option(std::string_view name) const {
        // Without a command the option may simply stand too early, so all commands are searched
        // and those that have it are named, which helps more than calling it unknown.
        if (scan_.command == nullptr) {
            // An option of some command, given before it.
            std::vector<std::string_view> owners;
            const CLI::Option* owned = nullptr;
            for (const CommandEntry& entry : line_.commands) {
                if (const CLI::Option* option = find_option(*entry.app, name)) {
                    owners.emplace_back(entry.app->get_name());
                    owned = option;
                }
            }
            if (owned != nullptr) {
                return quoted(name) + " is an option of " + join_words(owners, "and") +
                       ": give it after the command, as in '" + std::string(PROGRAM) + " " +
                       std::string(owners.front()) + " ... " + option_form(*owned) + "'";
            }
        }
        std::vector<std::string_view> known = option_names(line_.app);
        if (scan_.command != nullptr) {
            const auto own = option_names(*scan_.command->app);
            known.insert(known.end(), own.begin(), own.end());
        }
        // The known names have no dashes, so they are taken off before comparing: "--formt" is
        // looked up as "formt". A name made of dashes alone becomes empty; the check for npos
        // keeps substr within range.
        const std::string_view typed = name.substr(
            name.find_first_not_of('-') == std::string_view::npos ? name.size()
                                                                  : name.find_first_not_of('-'));
        const auto nearest = nearest_name(typed, known);
        return command_prefix() + "unknown option " + quoted(name) +
               (nearest ? "; did you mean '--" + std::string(*nearest) + "'?" : "") + "\nRun '" +
               std::string(PROGRAM) + " help" +
               (scan_.command != nullptr ? " " + scan_.command->app->get_name() : "") +
               "' for the options" + (scan_.command != nullptr ? " it takes." : ".");
    }

    const CommandLine& line_;
    std::vector<std::string_view> arguments_;
    std::vector<std::string> options_;  // as given, each with its value
    Scan scan_;
    std::size_t positionals_given_ = 0;
};

// Installs the stderr sink asked for with --log or ZARN_LOG for as long as
// `log_sink` lives. A bad --log is an error; a bad ZARN_LOG only a warning,
// so that a stray setting does not stop every command.
bool install_log_sink(const CommandLine& line,
                      std::optional<zx::diagnostics::ScopedSink>& log_sink) {
    std::string text = line.log_level;
    // The option wins over the environment, which is read only when --log was not given. An empty
    // ZARN_LOG counts as unset.
    if (line.log_option->count() == 0) {
        const char* from_environment = std::getenv("ZARN_LOG");
        if (from_environment == nullptr || *from_environment == '\0') {
            return true;
        }
        text = from_environment;
        if (!parse_level(text)) {
            report("warning: ZARN_LOG: \"" + printable(text) + "\" is not a level (" +
                   std::string(LEVEL_CHOICES) + "); no diagnostics are shown");
            return true;
        }
    }
    const auto level = parse_level(text);
    if (!level) {
        report("--log: \"" + printable(text) + "\" is not a level (" + std::string(LEVEL_CHOICES) +
               ")");
        return false;
    }
    // Off creates no sink, so log_sink stays empty and nothing is installed.
    if (*level != zx::diagnostics::Level::Off) {
        log_sink.emplace(std::make_shared<StderrSink>(*level));
    }
    return true;
}

int write_text(const std::string& text) {
    Output out(STDOUT_FILENO);
    out.write(text);
    // The status comes from finish(), which is given EXIT_OK, so callers must pass on what it
    // returns.
    return out.finish(EXIT_OK);
}

int run_command(CommandLine& line, const CommandEntry& command) {
    switch (command.id) {
    case Command::Plan: return run_plan(line.plan);
    case Command::Batch: return run_batch(line.batch);
    case Command::Decode: return run_decode(line.decode);
    case Command::Encode: return run_encode(line.encode);
    case Command::Where: return run_where(line.where);
    case Command::Map:
        // The parsed value is copied only when the option was given, so that run_map can tell a
        // missing option from one given with the default value.
        if (line.map_from_option->count() != 0) {
            line.map.from = line.map_from;
        }
        if (line.map_to_option->count() != 0) {
            line.map.to = line.map_to;
        }
        return run_map(line.map);
    case Command::Help:
        return write_text(help_text(
            line, line.help_topic.empty() ? nullptr : line.command_named(line.help_topic)));
    }
    // Reached only if the id matches no case. Leaving out a default lets compilers warn when a new
    // command is not handled.
    return EXIT_INTERNAL;
}

int run(int argc, char** argv) {
    CommandLine line;
    const auto scan = ArgumentScanner(line, argc, argv).scan();
    if (!scan) {
        report(scan.error());
        return EXIT_BAD_INPUT;
    }
    // Help is tested first, so it wins when both help and version are asked for.
    if (scan->help) {
        return write_text(help_text(line, scan->command));
    }
    if (scan->version) {
        return write_text(version_line() + "\n");
    }
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> arguments(scan->parser_arguments.rbegin(),
                                           std::prev(scan->parser_arguments.rend()));
        line.app.parse(arguments);
    } catch (const CLI::ParseError& error) {
        // The scan has refused every form the parser refuses; this is the
        // last line of defence, should the two ever disagree.
        report(std::string(error.what()) + "\nRun '" + std::string(PROGRAM) + " --help' for more.");
        return EXIT_BAD_INPUT;
    }
    // Declared here so that the sink lives through run_command and goes when this function
    // returns, by an exception too.
    std::optional<zx::diagnostics::ScopedSink> log_sink;
    if (!install_log_sink(line, log_sink)) {
        return EXIT_BAD_INPUT;
    }
    return run_command(line, *scan->command);
}

}  // namespace

int run_tool(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        // By now unwinding has destroyed the locals of run(), so its log sink is gone and this
        // message does not depend on it.
        report(std::string("internal failure: ") + error.what());
        return EXIT_INTERNAL;
    }
}

}  // namespace zarn_exchange::tool
