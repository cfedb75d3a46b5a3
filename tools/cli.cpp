#include "cli.hpp"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands.hpp"
#include "exit_status.hpp"
#include "log_sink.hpp"
#include "output.hpp"
#include "zarn_exchange/decode.hpp"

#ifndef ZARN_EXCHANGE_VERSION
#error "the build defines ZARN_EXCHANGE_VERSION"
#endif

namespace {

namespace zx = zarn_exchange;
namespace tool = zarn_exchange::tool;

constexpr const char* ENVIRONMENT_HELP = R"(Environment:
  ZARN_LOG=LEVEL   as --log LEVEL, when --log is not given)";

// The first word that stands where a command should, when it names none.
std::optional<std::string> unknown_command(int argc, char** argv, const CLI::App& app) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--log") {
            ++i;  // its value
            continue;
        }
        if (argument.starts_with("-")) {
            continue;
        }
        for (const CLI::App* command : app.get_subcommands({})) {
            if (command->check_name(std::string(argument))) {
                return std::nullopt;
            }
        }
        return std::string(argument);
    }
    return std::nullopt;
}

// CLI11 reads "++" as the end of a command's arguments. The tool has no use
// for it: a stray one dropped what followed and the message then named the
// wrong argument. Arguments after "--" are left alone.
bool has_command_terminator(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            return false;
        }
        if (argument == "++") {
            return true;
        }
    }
    return false;
}

// An option whose text must be one of `names`, stored as its value. The
// transforms run last added first: the names are checked, then mapped.
template <typename Enum>
CLI::Option* add_choice(CLI::App& command, const std::string& name, Enum& value,
                        const std::map<std::string, Enum>& names, const std::string& help) {
    return command.add_option(name, value, help)
        ->transform(CLI::CheckedTransformer(names).description(""))
        ->transform(CLI::IsMember(names).description(""))
        ->type_name("CHOICE");
}

CLI::Option* add_topology(CLI::App& command, tool::TopologyOption& option) {
    return command
        .add_option("--topology", option.path,
                    "Topology file ('-': standard input): the physical tile of logical tile 0, "
                    "1, 2, ... as decimal numbers separated by white space, '#' starts a "
                    "comment. Each must be within the exchange's reach (0 to " +
                        std::to_string(zx::EXCHANGE_TILES - 1) +
                        ") and given once. Default: the K410 layout")
        ->type_name("FILE");
}

// "Mnemonics:" and each format as decode writes it, from the format
// descriptions themselves.
std::string mnemonics_help() {
    std::string text = "Mnemonics:";
    std::size_t column = text.size();
    const auto add = [&](const std::string& item) {
        if (column + 1 + item.size() > 78) {
            text += '\n';
            column = 0;
        } else {
            text += ' ';
            ++column;
        }
        text += item;
        column += item.size();
    };
    for (const zx::WordLayout& layout : zx::WORD_LAYOUTS) {
        std::string item(layout.name);
        if (layout.operand_count == 0) {
            char digits[zx::WORD_TEXT_LENGTH];
            item += " (" + std::string(digits, zx::append_word(digits, layout.fixed_bits)) + ")";
        }
        for (std::size_t i = 0; i < layout.operand_count; ++i) {
            item += ' ' + std::string(layout.operands[i].shown_name) + "=N";
        }
        add(item + ',');
    }
    add("and data for any other word.");
    return text;
}

// Installs the stderr sink asked for with --log or ZARN_LOG for as long as
// `log_sink` lives, or says why not.
bool install_log_sink(const CLI::Option& log_option, const std::string& log_level,
                      std::optional<zx::diagnostics::ScopedSink>& log_sink) {
    std::string source = "--log";
    std::string text = log_level;
    if (log_option.count() == 0) {
        const char* from_environment = std::getenv("ZARN_LOG");
        if (from_environment == nullptr || *from_environment == '\0') {
            return true;
        }
        source = "ZARN_LOG";
        text = from_environment;
    }
    const auto level = tool::parse_level(text);
    if (!level) {
        tool::report(source + ": \"" + text + "\" is not a level (" +
                     std::string(tool::LEVEL_CHOICES) + ")");
        return false;
    }
    if (*level != zx::diagnostics::Level::Off) {
        log_sink.emplace(std::make_shared<tool::StderrSink>(*level));
    }
    return true;
}

int run(int argc, char** argv) {
    CLI::App app{"Plans point-to-point transfers over the exchange of the Zarn tile processor "
                 "(K410 layout: 1472 tiles in 23 rows of 64).",
                 "zarn-exchange"};
    app.set_version_flag("--version", "zarn-exchange " ZARN_EXCHANGE_VERSION);
    app.require_subcommand(1);
    app.fallthrough();
    app.footer(tool::exit_status_help() + "\n\n" + ENVIRONMENT_HELP);
    std::string log_level;
    const CLI::Option* log_option =
        app.add_option("--log", log_level,
                       "Print the library's diagnostic events at LEVEL and above on standard "
                       "error: off, error, warn, info, debug or trace")
            ->type_name("LEVEL");

    const std::map<std::string, tool::OutputFormat> output_formats{
        {"text", tool::OutputFormat::Text}, {"json", tool::OutputFormat::Json}};

    tool::PlanOptions plan;
    CLI::App* plan_command = app.add_subcommand(
        "plan", "Plan one transfer of COUNT words from logical tile SENDER to RECEIVER");
    plan_command->add_option("SENDER", plan.sender, "Sending logical tile (0 to 65535)")
        ->required()
        ->type_name("LOGICAL");
    plan_command->add_option("RECEIVER", plan.receiver, "Receiving logical tile (0 to 65535)")
        ->required()
        ->type_name("LOGICAL");
    plan_command->add_option("COUNT", plan.count,
                             "Words to send (the planner accepts " + std::to_string(zx::MIN_COUNT) +
                                 " to " + std::to_string(zx::MAX_COUNT) + ")")
        ->required()
        ->type_name("WORDS");
    add_choice(*plan_command, "--format", plan.format, output_formats, "text (default) or json");
    plan_command->add_flag("--explain", plan.explain,
                           "Also show both tiles, the route, the timing and both rows decoded");
    add_topology(*plan_command, plan.topology);
    plan_command->footer(R"(Examples:
  zarn-exchange plan 0 1 53
  zarn-exchange plan 90 136 1 --explain
  zarn-exchange plan 0 1 53 --format json)");

    tool::BatchOptions batch;
    CLI::App* batch_command = app.add_subcommand(
        "batch", "Plan every request of FILE (or standard input): one line per request");
    batch_command->add_option("FILE", batch.input,
                              "Requests 'SENDER RECEIVER COUNT', one per line; blank lines and "
                              "lines starting with '#' are skipped. '-' or none: standard input")
        ->type_name("FILE");
    add_choice(*batch_command, "--format", batch.format, output_formats, "text (default) or json");
    add_topology(*batch_command, batch.topology);
    batch_command->footer(R"(Each request gives one line in input order: the plan line (or JSON object),
or 'S->R error=<error>' for a request the planner refuses; the batch goes on
and ends with status 1. A malformed line stops it with status 2, after every
line before it has been written.

Example:
  printf '0 1 53\n5 5 53\n' | zarn-exchange batch)");

    tool::DecodeOptions decode;
    CLI::App* decode_command = app.add_subcommand(
        "decode", "Decode instruction words: one line per word, 'HEX  MNEMONIC FIELDS'");
    decode_command->add_option("WORD", decode.words,
                               "Words in hexadecimal, 0x optional; commas and brackets separate "
                               "words too, so a row copied from a plan line decodes as it "
                               "stands. None: read standard input")
        ->type_name("WORD");
    decode_command->footer(mnemonics_help() + R"(

Example:
  zarn-exchange decode 41800003 0x40a0008b 7e800001)");

    tool::MapOptions map;
    std::string from;
    std::string to;
    CLI::App* map_command = app.add_subcommand(
        "map", "Draw a metric of the transfers from (or to) one tile over the whole layout");
    CLI::Option* from_option =
        map_command->add_option("--from", from, "Map transfers from this logical tile")
            ->type_name("LOGICAL");
    CLI::Option* to_option =
        map_command->add_option("--to", to, "Map transfers to this logical tile")
            ->type_name("LOGICAL");
    from_option->excludes(to_option);
    map_command->add_option("--count", map.count, "Words per transfer (default 53)")
        ->type_name("WORDS");
    add_choice(*map_command, "--metric", map.metric,
               std::map<std::string, tool::MapMetric>{
                   {"sender-delay", tool::MapMetric::SenderDelay},
                   {"mux-time", tool::MapMetric::MuxTime},
                   {"direction", tool::MapMetric::Direction},
                   {"displacement", tool::MapMetric::Displacement},
                   {"logical", tool::MapMetric::Logical}},
               "sender-delay (default), mux-time, direction, displacement or logical");
    add_choice(*map_command, "--format", map.format,
               std::map<std::string, tool::MapFormat>{{"text", tool::MapFormat::Text},
                                                      {"svg", tool::MapFormat::Svg}},
               "text (default) or svg");
    add_topology(*map_command, map.topology);
    map_command->footer(R"(Cells are the physical tiles, 23 rows of 64 positions; tiles the planner
refuses (the tile itself) are marked and named below the map.

Examples:
  zarn-exchange map --from 90
  zarn-exchange map --to 0 --metric mux-time --format svg > to-0.svg)");

    for (const auto& [command, id] :
         {std::pair{plan_command, tool::Command::Plan}, std::pair{batch_command, tool::Command::Batch},
          std::pair{decode_command, tool::Command::Decode}, std::pair{map_command, tool::Command::Map}}) {
        command->footer(command->get_footer() + "\n\n" + tool::exit_status_help(id));
    }

    if (const auto unknown = unknown_command(argc, argv, app)) {
        tool::report("\"" + *unknown +
                     "\" is not a command: the commands are plan, batch, decode and map\n"
                     "Run 'zarn-exchange --help' for what each does.");
        return tool::EXIT_BAD_INPUT;
    }

    if (has_command_terminator(argc, argv)) {
        tool::report("\"++\" is not an argument of any command\n"
                     "Run 'zarn-exchange --help' for the arguments each takes.");
        return tool::EXIT_BAD_INPUT;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {  // --help or --version
            std::ostringstream text;
            app.exit(error, text, text);
            tool::Output out(STDOUT_FILENO);
            out.write(text.str());
            return out.finish(tool::EXIT_OK);
        }
        std::string command = "zarn-exchange";
        for (const CLI::App* sub : app.get_subcommands()) {
            command += ' ' + sub->get_name();
        }
        tool::report(std::string(error.what()) + "\nRun '" + command +
                     " --help' for the arguments it takes.");
        return tool::EXIT_BAD_INPUT;
    }

    std::optional<zx::diagnostics::ScopedSink> log_sink;
    if (!install_log_sink(*log_option, log_level, log_sink)) {
        return tool::EXIT_BAD_INPUT;
    }
    if (plan_command->parsed()) {
        return tool::run_plan(plan);
    }
    if (batch_command->parsed()) {
        return tool::run_batch(batch);
    }
    if (decode_command->parsed()) {
        return tool::run_decode(decode);
    }
    if (from_option->count() != 0) {
        map.from = from;
    }
    if (to_option->count() != 0) {
        map.to = to;
    }
    return tool::run_map(map);
}

}  // namespace

namespace zarn_exchange::tool {

int run_tool(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        report(std::string("internal failure: ") + error.what());
        return EXIT_INTERNAL;
    }
}

}  // namespace zarn_exchange::tool
