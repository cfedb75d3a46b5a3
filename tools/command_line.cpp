/*
 * Builds the whole command line in one constructor, on top of CLI11. Each block there adds a
 * subcommand, binds its arguments and options to fields of the CommandLine object and attaches its
 * notes and examples. Parsing then stores what the user typed straight into those fields, for the
 * commands to read. Options with a fixed set of values are also recorded in a side map keyed by
 * the option's address. The lookups after the constructor read this finished description and
 * change nothing.
 */
#include "command_line.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "log_sink.hpp"
#include "tile_map.hpp"
#include "zarn_exchange/decode.hpp"
#include "zarn_exchange/plan.hpp"

#ifndef ZARN_EXCHANGE_VERSION
#error "the build defines ZARN_EXCHANGE_VERSION"
#endif

namespace zarn_exchange::tool {

// Written by the build on every run, so that a new commit shows at once.
extern const char* const GIT_COMMIT;

namespace {

namespace zx = zarn_exchange;

// Adds an option whose names stand for enum values. `value` must already hold its default when
// this is called, and must outlive `command`, which stores the parsed choice through the
// reference. `names` is needed during the call only, because its contents are copied.
template <typename Enum>
CLI::Option* add_choice(CommandLine& line, CLI::App& command, const std::string& name,
                        const std::string& value_name, Enum& value,
                        const std::vector<std::pair<std::string, Enum>>& names,
                        const std::string& help) {
    std::vector<std::string> values;
    std::string default_name;
    for (const auto& [text, choice] : names) {
        values.push_back(text);
        // The default is found by comparing with what `value` holds now. With OutputFormat::Text
        // in it, the help ends in "(default text)"; a value that is not among the names would
        // leave the default blank.
        if (choice == value) {
            default_name = text;
        }
    }
    // The transformer's description is blanked because CLI11 appends it to the type name, and
    // option_form would then print more than "--format FORMAT". TakeLast replaces CLI11's default
    // policy, which rejects a repeated option.
    CLI::Option* option =
        command
            .add_option(name, value,
                        help + ": " + join_words(values, "or") + " (default " + default_name + ")")
            ->transform(
                CLI::CheckedTransformer(std::map<std::string, Enum>(names.begin(), names.end()))
                    .description(""))
            ->type_name(value_name)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // The names are moved out only now, after the help text above has used them. The option's
    // address works as a key because CLI11 keeps an option in place for as long as its app lives.
    line.choices[option] = Choices{std::move(values)};
    return option;
}

// The order here is the order in which the names are recorded as choices; the map made from them
// in add_choice serves lookup only.
const std::vector<std::pair<std::string, OutputFormat>> OUTPUT_FORMATS{
    {"text", OutputFormat::Text}, {"json", OutputFormat::Json}};

CLI::Option* add_output_format(CommandLine& line, CLI::App& command, OutputFormat& format) {
    return add_choice(line, command, "--format", "FORMAT", format, OUTPUT_FORMATS,
                      "The output format");
}

// The path stays empty when the option is not given, which load_topology takes as the K410 layout.
// The highest tile in the help is one less than EXCHANGE_TILES, since tiles count from 0.
CLI::Option* add_topology(CLI::App& command, TopologyOption& option) {
    return command
        .add_option("--topology", option.path,
                    "Read the topology from FILE ('-': standard input) instead of using the K410 "
                    "layout: the physical tile of logical tile 0, 1, 2, ... as decimal numbers "
                    "separated by white space, '#' starting a comment. Each must be within the "
                    "exchange's reach (0 to " +
                        std::to_string(zx::EXCHANGE_TILES - 1) + ") and given once")
        ->type_name("FILE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// Adds a required argument and keeps it as text: the parser checks only that it is there, and the
// command checks the number, so that the message can name the argument and its limit. The empty
// type name keeps CLI11's own type label out of the help.
CLI::Option* add_tile(CLI::App& command, const std::string& name, std::string& value,
                      const std::string& help) {
    return command.add_option(name, value, help)->required()->type_name("");
}

// Each format as decode writes it and encode reads it, from the format
// descriptions themselves: "delay cycles=N", "opening (41800003)".
std::string mnemonics_note() {
    // Every item ends in a comma, so the closing words about data follow on from the last one
    // whatever the table holds.
    std::string text = "The mnemonics, with their fields:";
    for (const zx::WordLayout& layout : zx::WORD_LAYOUTS) {
        std::string item(layout.name);
        if (layout.operand_count == 0) {
            // A word without fields has one fixed value, so its digits are shown instead. The
            // buffer has no room for a terminating null; the string is made from the range that
            // ends where append_word stopped.
            char digits[zx::WORD_TEXT_LENGTH];
            item += " (" + std::string(digits, zx::append_word(digits, layout.fixed_bits)) + ")";
        }
        for (std::size_t i = 0; i < layout.operand_count; ++i) {
            item += ' ' + std::string(layout.operands[i].shown_name) + "=N";
        }
        text += ' ' + item + ',';
    }
    return text + " and data for any other word.";
}

// The returned reference points into `commands`, and the next call may move that vector's
// elements. An entry must therefore be filled in before another command is added, which is why
// each block of the constructor has its own scope. The CLI::App behind `app` stays where it is.
CommandEntry& add_command(CommandLine& line, Command id, const std::string& name,
                          const std::string& description) {
    CLI::App* app = line.app.add_subcommand(name, description);
    app->set_help_flag("-h,--help", "Show this help");
    line.commands.push_back(CommandEntry{.app = app, .id = id, .notes = {}, .examples = {}});
    return line.commands.back();
}

}  // namespace

// The options are added in the body and not in an initialiser, because by then the fields they
// bind to, declared after `app`, have been constructed.
CommandLine::CommandLine()
    : app("Plans point-to-point transfers over the exchange of the Zarn tile processor "
          "(K410 layout: 1472 tiles in 23 rows of 64), decodes and encodes their "
          "instruction words, and maps their timing over the chip.",
          std::string(PROGRAM)) {
    app.set_help_flag("-h,--help", "Show this help");
    app.set_version_flag("--version", version_line(), "Show the version");
    // Hands an option that a command does not know to the tool itself, which is how --log can
    // follow the command's name. CLI11 copies this setting into a subcommand when it is created,
    // so it has to come before the first add_command.
    app.fallthrough();
    // Bound as plain text with no check attached, so a word that is no level gets past the parser
    // and is left to the code that reads log_level.
    log_option = app.add_option("--log", log_level,
                                "Print the library's diagnostic events at LEVEL and above on "
                                "standard error: " +
                                    std::string(LEVEL_CHOICES) + " (default off)")
                     ->type_name("LEVEL")
                     ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Recorded by hand because --log does not go through add_choice. The help takes its names from
    // LEVEL_CHOICES, so a change of levels has to be made in both places.
    choices[log_option] = Choices{{"off", "error", "warn", "info", "debug", "trace"}, true};
    notes = {"Run 'zarn-exchange help COMMAND' for the arguments and options of one command.",
             "Environment: ZARN_LOG=LEVEL acts as --log LEVEL when --log is not given; a level "
             "it does not name is warned about and ignored."};

    {
        CommandEntry& entry = add_command(
            *this, Command::Plan, "plan",
            "Plan one transfer of COUNT words from logical tile SENDER to logical tile RECEIVER "
            "and print both rows of instruction words.");
        CLI::App& command = *entry.app;
        add_tile(command, "SENDER", plan.sender, "The sending logical tile (0 to 65535)");
        add_tile(command, "RECEIVER", plan.receiver, "The receiving logical tile (0 to 65535)");
        // COUNT uses add_tile as well, since it needs the same treatment: required, and kept as
        // text. The limits in this help are the planner's; run_plan itself holds the number to
        // MAX_COUNT_ARGUMENT and leaves the rest to a refusal.
        add_tile(command, "COUNT", plan.count,
                 "The number of words to send (the planner accepts " +
                     std::to_string(zx::MIN_COUNT) + " to " + std::to_string(zx::MAX_COUNT) + ")");
        add_output_format(*this, command, plan.format);
        command.add_flag("--explain", plan.explain,
                         "Also show both tiles, the route, the timing, and both rows decoded "
                         "with where each word comes from");
        add_topology(command, plan.topology);
        entry.notes = {
            "A plan is one line: 'SENDER(PHYSICAL)->RECEIVER(PHYSICAL) sender=[...] "
            "receiver=[...]', nine words each. A request the planner refuses prints "
            "nothing on standard output (the JSON form gives an object with "
            "\"error\") and says why on standard error, with status 1."};
        entry.examples = {"plan 0 1 53", "plan 90 136 1 --explain", "plan 0 1 53 --format json"};
    }
    {
        CommandEntry& entry = add_command(
            *this, Command::Batch, "batch",
            "Plan every request of each FILE in turn (or of standard input): one answer per "
            "request line.");
        CLI::App& command = *entry.app;
        // Not required: an empty list is how run_batch learns that it should read standard input.
        // Bound to a vector, the argument takes as many files as are given.
        command
            .add_option("FILE", batch.inputs,
                        "Files of requests 'SENDER RECEIVER COUNT', one per line ('-': "
                        "standard input, also when no FILE is given)")
            ->type_name("");
        add_output_format(*this, command, batch.format);
        command.add_flag("--keep-going", batch.keep_going,
                         "Report a malformed line on standard error and go on with the next; "
                         "the status is then 2");
        add_topology(command, batch.topology);
        entry.notes = {
            "Blank lines are skipped, and '#' starts a comment, on a line of its own or after "
            "the three numbers. A byte-order mark at the start of a file is skipped.",
            "Each request gives one line, in input order: the plan line, or 'S->R error=<error>' "
            "for a request the planner refuses. JSON objects carry the request's \"line\" in its "
            "file, and its \"file\" when more than one is read (bytes of the name that are "
            "not UTF-8 become U+FFFD). After a refusal the batch goes "
            "on; at the end one line on standard error says how many requests were refused, "
            "and the status is 1. A malformed line stops the batch with status 2, after every "
            "answer before it has been written."};
        entry.examples = {"batch requests.txt", "batch a.txt b.txt --format json",
                          "printf '0 1 53\\n5 5 53\\n' | zarn-exchange batch"};
    }
    {
        CommandEntry& entry = add_command(
            *this, Command::Decode, "decode",
            "Decode instruction words: one line per word, 'HEX  MNEMONIC FIELD=VALUE...'.");
        CLI::App& command = *entry.app;
        // Left optional because read_words chooses by it: with words here it checks them all
        // before writing, with none it decodes standard input as it arrives.
        command
            .add_option("WORD", decode.words,
                        "Words in hexadecimal, 0x optional; with none, words are read from "
                        "standard input")
            ->type_name("");
        entry.notes = {
            "Words may be separated by white space, commas and brackets, and given as JSON "
            "strings; '#' starts a comment. So a plan line, its 'sender=[...]' and "
            "'receiver=[...]' rows, and a JSON array of words decode as they stand; the rows "
            "of a plan are headed '# sender row' and '# receiver row'.",
            mnemonics_note()};
        entry.examples = {"decode 41800003 0x40a0008b 7e800001",
                          "plan 0 1 53 | zarn-exchange decode"};
    }
    {
        CommandEntry& entry = add_command(
            *this, Command::Encode, "encode",
            "Encode instruction words from their mnemonic form, as decode writes it: one word "
            "per line.");
        CLI::App& command = *entry.app;
        // One LINE is one shell argument, so a mnemonic with fields has to be quoted, as in the
        // first example below.
        command
            .add_option("LINE", encode.lines,
                        "A word as 'MNEMONIC FIELD=VALUE...', or a whole line of decode's "
                        "output; with none, lines are read from standard input")
            ->type_name("");
        entry.notes = {
            "Every field of the mnemonic is given once, in any order, as a decimal number "
            "that fits the field. When the line starts with the word in hexadecimal, as "
            "decode's lines do, it must be the word the mnemonic gives; a data word is given "
            "by that hexadecimal alone. '#' starts a comment.",
            mnemonics_note()};
        entry.examples = {"encode \"delay cycles=189\"",
                          "decode 41800003 40a000bd | zarn-exchange encode"};
    }
    {
        CommandEntry& entry = add_command(
            *this, Command::Where, "where",
            "Find the logical tile placed on each PHYSICAL tile, with its row and position.");
        CLI::App& command = *entry.app;
        // Required, unlike the arguments of batch, decode and encode, because run_where has no
        // standard input to fall back on.
        command.add_option("PHYSICAL", where.physical, "Physical tiles (0 to 65535)")
            ->required()
            ->type_name("");
        add_output_format(*this, command, where.format);
        add_topology(command, where.topology);
        entry.notes = {
            "A physical tile that holds no logical tile is named on standard error "
            "(in JSON its \"logical\" is null), and the status is 1."};
        entry.examples = {"where 1412", "where 0 1 2 --format json"};
    }
    {
        CommandEntry& entry = add_command(
            *this, Command::Map, "map",
            "Draw a metric of the transfers from (or to) one logical tile over the physical "
            "layout, as a text grid, an SVG picture, JSON or CSV.");
        CLI::App& command = *entry.app;
        // --from and --to are stored in strings of their own, while run_map reads the optionals
        // map.from and map.to. Those have to be filled in after parsing; the option pointers kept
        // here tell an option that was given from one left out.
        map_from_option =
            command.add_option("--from", map_from, "Map the transfers from this logical tile")
                ->type_name("LOGICAL")
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        map_to_option =
            command.add_option("--to", map_to, "Map the transfers to this logical tile")
                ->type_name("LOGICAL")
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        // The 53 in the help is written by hand, so it must be kept equal to the initial value of
        // map.count.
        command.add_option("--count", map.count, "Words per transfer (default 53)")
            ->type_name("WORDS")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        // Built from MAP_METRICS, so a metric added there becomes a choice here without further
        // change. The list may be a local because add_choice copies what it keeps.
        std::vector<std::pair<std::string, MapMetric>> metrics;
        metrics.reserve(MAP_METRICS.size());
        for (const MapMetric metric : MAP_METRICS) {
            metrics.emplace_back(std::string(metric_name(metric)), metric);
        }
        add_choice(*this, command, "--metric", "METRIC", map.metric, metrics,
                   "What each tile shows");
        add_choice(*this, command, "--format", "FORMAT", map.format,
                   std::vector<std::pair<std::string, MapFormat>>{{"text", MapFormat::Text},
                                                                  {"svg", MapFormat::Svg},
                                                                  {"json", MapFormat::Json},
                                                                  {"csv", MapFormat::Csv}},
                   "The output format");
        command.add_flag("--labels", map.labels,
                         "In the SVG picture, write each tile's value in its cell, so that a "
                         "printed or exported picture shows it");
        // Kept as text and read by span_option, where an empty string means that no limit was
        // asked for. The same holds for --positions.
        command.add_option("--rows", map.rows, "Draw only rows A to B of the text grid or picture")
            ->type_name("A..B")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        command.add_option("--positions", map.positions, "Draw only positions A to B of each row")
            ->type_name("A..B")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        add_topology(command, map.topology);
        entry.notes = {
            "Cells are the physical tiles, 64 positions to a row; only the rows the topology "
            "uses are drawn. Tiles the planner refuses (the tile itself) are marked and named "
            "below the map. The metrics logical and physical need neither --from nor --to.",
            "JSON gives one object per logical tile of the topology (logical, physical, row, "
            "position and the metric's value, or the planner's \"error\"), one per line; CSV "
            "the same as columns."};
        entry.examples = {"map --from 90", "map --to 0 --metric mux-time --format svg > to-0.svg",
                          "map --metric logical --rows 0..3 --positions 0..15"};
    }
    {
        CommandEntry& entry =
            add_command(*this, Command::Help, "help", "Show the help of the tool or of COMMAND.");
        // help_topic stays empty when no COMMAND is given. It is not tied to the list of commands
        // here; command_named answers null for a name it does not find.
        entry.app->add_option("COMMAND", help_topic, "The command to show the help of")
            ->type_name("");
        entry.examples = {"help plan"};
    }
}

// Matches the full name, case included. The pointer leads into `commands`, so it holds for as long
// as that vector is left unchanged.
const CommandEntry* CommandLine::command_named(std::string_view name) const {
    const auto found =
        std::find_if(commands.begin(), commands.end(),
                     [name](const CommandEntry& entry) { return entry.app->get_name() == name; });
    return found == commands.end() ? nullptr : &*found;
}

// The views refer to the names stored in the CLI11 apps, so they must not outlive this
// CommandLine.
std::vector<std::string_view> CommandLine::command_names() const {
    std::vector<std::string_view> names;
    names.reserve(commands.size());
    for (const CommandEntry& entry : commands) {
        names.emplace_back(entry.app->get_name());
    }
    return names;
}

// Looks the option up by address, not by name, because several commands have a --format and map's
// takes other values than plan's. Null means that the value is not from a fixed set.
const Choices* CommandLine::choices_of(const CLI::Option& option) const {
    const auto found = choices.find(&option);
    return found == choices.end() ? nullptr : &found->second;
}

std::string version_line() {
    // The space and the version are joined as adjacent literals, so the build has to define the
    // macro as a quoted string. PROGRAM is a view and must become a string before anything can be
    // added to it.
    std::string line = std::string(PROGRAM) + " " ZARN_EXCHANGE_VERSION;
    if (*GIT_COMMIT != '\0') {
        line += std::string(" (git ") + GIT_COMMIT + ")";
    }
    return line;
}

// CLI11 stores names without their dashes, so they are put back here, short names first. For the
// help flag the form grows from "-h" to "-h, --help" and stops there, as a flag takes no value;
// for --format the type name follows: "--format FORMAT".
std::string option_form(const CLI::Option& option) {
    std::string form;
    for (const std::string& name : option.get_snames()) {
        form += (form.empty() ? "-" : ", -") + name;
    }
    for (const std::string& name : option.get_lnames()) {
        form += (form.empty() ? "--" : ", --") + name;
    }
    if (takes_value(option)) {
        form += ' ' + option.get_type_name();
    }
    return form;
}

// CLI11 tells the two kinds apart by the names an option has, so one declared with both a
// positional and a dashed name would appear in this list and in the next.
std::vector<const CLI::Option*> positionals_of(const CLI::App& command) {
    return command.get_options([](const CLI::Option* option) { return option->get_positional(); });
}

// The command's own -h, --help is an option like the others to CLI11, so it is in this list too.
std::vector<const CLI::Option*> named_options_of(const CLI::App& command) {
    return command.get_options([](const CLI::Option* option) { return option->nonpositional(); });
}

}  // namespace zarn_exchange::tool
