// map: a metric of the transfers from or to one tile, over the layout.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/common.hpp"
#include "commands/registry.hpp"
#include "render/map.hpp"
#include "text/escape.hpp"

namespace zarn_exchange::tool {
namespace {

// Each handle serves twice: OPTIONS lists it with its description, and run_map uses it as the key
// to look the option up.
constexpr ValueHandle FROM{"--from", "LOGICAL"};
constexpr ValueHandle TO{"--to", "LOGICAL"};
constexpr ValueHandle COUNT{"--count", "WORDS"};
// Kept as text because it stands in for the user's own value: it passes through the same parser
// and is also quoted in the option's description.
constexpr std::string_view DEFAULT_COUNT = "53";
constexpr FlagHandle LABELS{"--labels"};
constexpr ValueHandle ROWS{"--rows", "A..B"};
constexpr ValueHandle POSITIONS{"--positions", "A..B"};

// --metric: each metric by the name its row gives, in the rows' order.
constexpr auto METRIC = [] {
    // Filled from MAP_METRICS at compile time, so a metric added to that table becomes a choice
    // here without another edit.
    std::array<Choice<MapMetric>, MAP_METRICS.size()> metrics{};
    for (std::size_t i = 0; i < MAP_METRICS.size(); ++i) {
        metrics[i] = {MAP_METRICS[i].name, MAP_METRICS[i].metric};
    }
    return ChoiceHandle<MapMetric, MAP_METRICS.size()>{METRIC_OPTION, "METRIC", metrics};
}();

// A map is text, an SVG picture, JSON or CSV.
constexpr auto MAP_FORMAT = format_handle<4>({TEXT_FORMAT, SVG_FORMAT, JSON_FORMAT, CSV_FORMAT});

// The options that say which transfers a map is of.
constexpr std::array<const ValueHandle*, 3> TRANSFER_OPTIONS{&FROM, &TO, &COUNT};

// "A..B" or "A", within 0..`last`, for --rows and --positions; the status
// after saying what is wrong.
std::expected<std::optional<Span>, int> span_option(const Invocation& invocation,
                                                    const ValueHandle& option, std::uint32_t last) {
    // An absent or empty option is a success that holds no span, which is distinct from the error
    // status: it means that the window is not limited.
    const std::string_view text = invocation[option].value_or("");
    if (text.empty()) {
        return std::nullopt;
    }
    // For "0..15" dots is 1, giving "0" and "15". For "7" nothing is found, substr takes the whole
    // text, and both ends become 7. In "1..2..3" the first dots split the text, so the last part
    // is "2..3", which is no decimal number.
    const std::size_t dots = text.find("..");
    const std::string_view first_text = text.substr(0, dots);
    const std::string_view last_text = dots == std::string_view::npos ? first_text
                                                                      : text.substr(dots + 2);
    const auto first = parse_decimal_argument(first_text, last);
    const auto final = parse_decimal_argument(last_text, last);
    // The values are compared only once both have parsed, as an empty result must not be
    // dereferenced. Equal ends pass and give a span of one.
    if (!first || !final || *first > *final) {
        report(
            invocation.message(std::string(option.name) + " " + quoted(text) +
                               " is not A..B (or A) with 0 <= A <= B <= " + std::to_string(last)));
        return std::unexpected(EXIT_BAD_INPUT);
    }
    // Both values are at most `last`, itself 32 bits wide, so the casts lose nothing.
    return Span{static_cast<std::uint32_t>(*first), static_cast<std::uint32_t>(*final)};
}

int run_map(const Invocation& invocation) {
    // The checks run from cheap to costly: conflicts between options first, then numbers and
    // spans, and the topology last. A mistake in the options is thus reported before any file is
    // opened or a terminal is waited on.
    const auto from_text = invocation[FROM];
    const auto to_text = invocation[TO];
    if (from_text && to_text) {
        report(invocation.message("give one of " + option_form(FROM) + " and " + option_form(TO) +
                                  ", not both"));
        return EXIT_BAD_INPUT;
    }
    const MapMetric metric = invocation[METRIC];
    if (!needs_transfer(metric)) {
        // A value of the tile alone: an option of a transfer would be
        // ignored, and the user would read a map of something not asked for.
        for (const ValueHandle* option : TRANSFER_OPTIONS) {
            // Presence alone counts, so even a --count equal to the default is turned down. The
            // first option found in the order of TRANSFER_OPTIONS is the one named.
            if (invocation[*option]) {
                report(invocation.message(
                    std::string(option->name) + " is not used by " + std::string(METRIC.name) +
                    ' ' + std::string(metric_name(metric)) + ": the " +
                    std::string(metric_title(metric)) + " is a value of the tile alone"));
                return EXIT_BAD_INPUT;
            }
        }
    }
    const OutputFormat format = invocation[MAP_FORMAT];
    if (invocation[LABELS] && format != OutputFormat::Svg) {
        // As with a metric's unused options: a picture without the values
        // asked for must not pass for one with them.
        report(invocation.message(std::string(LABELS.name) + " is not used by " +
                                  std::string(MAP_FORMAT.name) + ' ' +
                                  std::string(MAP_FORMAT.name_of(format)) +
                                  ": only the SVG picture writes each tile's value in its cell"));
        return EXIT_BAD_INPUT;
    }
    // True as well when neither option was given, but then origin_text is empty and the direction
    // goes unused. With --to 0, from is false and origin_text is "0".
    const bool from = !to_text.has_value();
    const std::optional<std::string_view> origin_text = from ? from_text : to_text;
    if (!origin_text && needs_transfer(metric)) {
        report(invocation.message("give " + option_form(FROM) + " or " + option_form(TO) +
                                  ": the " + std::string(metric_title(metric)) +
                                  " is a value of a transfer"));
        return EXIT_BAD_INPUT;
    }
    // Parsed even for a metric of the tile alone. There --count has already been turned down, so
    // the default text is what gets parsed, and the result is not used.
    const auto count = decimal_arguments(
        invocation,
        std::array{DecimalArgument{COUNT.name, invocation[COUNT].value_or(DEFAULT_COUNT),
                                   MAX_COUNT_ARGUMENT}});
    if (!count) {
        return count.error();
    }
    // Stays empty exactly for the metrics of the tile alone: the checks above turn down an origin
    // for those and require one for the others.
    std::optional<MapOrigin> origin;
    if (origin_text) {
        const auto value = decimal_arguments(
            invocation,
            std::array{DecimalArgument{(from ? FROM : TO).name, *origin_text, MAX_TILE_ARGUMENT}});
        if (!value) {
            return value.error();
        }
        origin = MapOrigin{.from = from,
                           .logical = static_cast<std::uint16_t>((*value)[0]),
                           .count = static_cast<std::uint32_t>((*count)[0])};
    }
    // Both spans are read before either is tested, so two faulty options give two messages in one
    // run. The limits are the last valid index and not the count: with 64 positions to a row, 63
    // is the greatest position.
    const auto rows = span_option(invocation, ROWS, MAP_ROWS - 1);
    const auto positions = span_option(invocation, POSITIONS, TILES_PER_ROW - 1);
    if (!rows || !positions) {
        return EXIT_BAD_INPUT;
    }
    const auto loaded = load_topology(invocation);
    if (!loaded) {
        return loaded.error();
    }
    // This reference may point into `loaded`, which therefore has to stay in scope until the map
    // is built and any refusal message is written.
    const Topology& topology = loaded->get();
    auto map = build_map(topology, metric, origin, topology_label(invocation));
    // A refusal has its own status, apart from bad input: the arguments were well formed, but no
    // map could be made of them on this topology.
    if (!map) {
        report(invocation.message(map_refusal_message(*origin, map.error(), topology.size())));
        return EXIT_REFUSED;
    }
    // The window is applied to a finished map, so a refusal from build_map does not depend on
    // which rows or positions were asked for. An empty span leaves that direction unlimited.
    choose_window(*map, *rows, *positions);
    Output out(STDOUT_FILENO);
    // There is no default case, so a compiler that checks enumerations can point out a form added
    // to OutputFormat but not handled here. Labels go to the SVG writer alone, in line with the
    // check above.
    switch (format) {
    case OutputFormat::Svg: write_map_svg(out, *map, invocation[LABELS]); break;
    case OutputFormat::Json: write_map_json(out, *map); break;
    case OutputFormat::Csv: write_map_csv(out, *map); break;
    case OutputFormat::Text: write_map_text(out, *map); break;
    }
    // The success status is only a proposal: finish gives the failure instead when the output
    // could not be written.
    return out.finish(EXIT_OK);
}

constexpr std::array OPTIONS{
    help_option(),
    FROM.described("Map the transfers from this logical tile"),
    TO.described("Map the transfers to this logical tile"),
    COUNT.described(static_text<[] {
        // Composed from DEFAULT_COUNT, so the help cannot name another default than the one
        // run_map parses.
        return "Words per transfer (default " + std::string(DEFAULT_COUNT) + ")";
    }>),
    METRIC.described("What each tile shows"),
    format_option(MAP_FORMAT),
    LABELS.described("With --format svg, write each tile's value in its cell, so that a printed or "
                     "exported picture shows it"),
    ROWS.described("Draw only rows A to B; JSON and CSV give only the tiles drawn"),
    POSITIONS.described("Draw only positions A to B of each row"),
    topology_option()};
constexpr std::array<std::string_view, 2> NOTES{
    "Cells are the physical tiles, 64 positions to a row; only the rows the topology uses are "
    "drawn. Tiles the planner refuses are marked, each kind of refusal with its own mark, and "
    "named below the map. The metrics logical and physical are values of the tile alone: they "
    "take none of --from, --to and --count.",
    "JSON gives one object per logical tile of the topology (logical, physical, row, position and "
    "the metric's value, or the planner's \"error\"), one per line, only those in the window with "
    "--rows or --positions; CSV the same as columns."};
// Spans include both ends: in the last example, rows 0..3 and positions 0..15 make a window of 4
// by 16, or 64 cells.
constexpr std::array EXAMPLES{
    Example{.arguments = "--from 90"},
    Example{.arguments = "--to 0 --metric mux-time --format svg > to-0.svg"},
    Example{.arguments = "--metric logical --rows 0..3 --positions 0..15"}};

}  // namespace

// No arguments are listed, since everything a map needs comes through options. The planner
// statuses are used because run_map can return EXIT_REFUSED, which the common ones lack.
constexpr Command map_command{
    .name = "map",
    .summary =
        "Draw a metric of the transfers from (or to) one logical tile over the physical "
        "layout, as a text grid, an SVG picture, JSON or CSV.",
    .options = OPTIONS,
    .notes = NOTES,
    .examples = EXAMPLES,
    .exit_statuses = PLANNER_STATUSES,
    .run = run_map,
};

}  // namespace zarn_exchange::tool
