// map: a metric of the transfers from or to one tile, over the layout.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/common.hpp"
#include "render/map.hpp"
#include "text/escape.hpp"

namespace zarn_exchange::tool {
namespace {

std::vector<std::string> metric_names() {
    std::vector<std::string> names;
    names.reserve(MAP_METRICS.size());
    for (const MetricDescription& metric : MAP_METRICS) {
        names.emplace_back(metric.name);
    }
    return names;
}

// The options that say which transfers a map is of.
constexpr std::array<std::string_view, 3> TRANSFER_OPTIONS{"--from", "--to", "--count"};

MapMetric chosen_metric(const Invocation& invocation) {
    const std::string_view name =
        invocation.value(METRIC_OPTION).value_or(metric_name(MapMetric::SenderDelay));
    for (const MetricDescription& metric : MAP_METRICS) {
        if (metric.name == name) {
            return metric.metric;
        }
    }
    return MapMetric::SenderDelay;
}

// "A..B" or "A", within 0..`last`, for --rows and --positions; the status
// after saying what is wrong.
std::expected<std::optional<Span>, int> span_option(const Invocation& invocation,
                                                    std::string_view option, std::uint32_t last) {
    const std::string_view text = invocation.value(option).value_or("");
    if (text.empty()) {
        return std::nullopt;
    }
    const std::size_t dots = text.find("..");
    const std::string_view first_text = text.substr(0, dots);
    const std::string_view last_text = dots == std::string_view::npos ? first_text
                                                                      : text.substr(dots + 2);
    const auto first = parse_decimal_argument(first_text, last);
    const auto final = parse_decimal_argument(last_text, last);
    if (!first || !final || *first > *final) {
        report("map: " + std::string(option) + " " + quoted(text) +
               " is not A..B (or A) with 0 <= A <= B <= " + std::to_string(last));
        return std::unexpected(EXIT_BAD_INPUT);
    }
    return Span{static_cast<std::uint32_t>(*first), static_cast<std::uint32_t>(*final)};
}

int run_map(const Invocation& invocation) {
    const auto from_text = invocation.value("--from");
    const auto to_text = invocation.value("--to");
    if (from_text && to_text) {
        report("map: give one of --from LOGICAL and --to LOGICAL, not both");
        return EXIT_BAD_INPUT;
    }
    const MapMetric metric = chosen_metric(invocation);
    if (!needs_transfer(metric)) {
        // A value of the tile alone: an option of a transfer would be
        // ignored, and the user would read a map of something not asked for.
        for (const std::string_view option : TRANSFER_OPTIONS) {
            if (invocation.value(option)) {
                report("map: " + std::string(option) + " is not used by " +
                       std::string(METRIC_OPTION) + ' ' + std::string(metric_name(metric)) +
                       ": the " + std::string(metric_title(metric)) +
                       " is a value of the tile alone");
                return EXIT_BAD_INPUT;
            }
        }
    }
    const auto format = static_cast<MapFormat>(chosen_format(invocation, MAP_FORMATS));
    if (invocation.flag("--labels") && format != MapFormat::Svg) {
        // As with a metric's unused options: a picture without the values
        // asked for must not pass for one with them.
        report("map: --labels is not used by --format " +
               MAP_FORMATS[static_cast<std::size_t>(format)] +
               ": only the SVG picture writes each tile's value in its cell");
        return EXIT_BAD_INPUT;
    }
    const bool from = !to_text.has_value();
    const std::optional<std::string_view> origin_text = from ? from_text : to_text;
    if (!origin_text && needs_transfer(metric)) {
        report("map: give --from LOGICAL or --to LOGICAL: the " +
               std::string(metric_title(metric)) + " is a value of a transfer");
        return EXIT_BAD_INPUT;
    }
    const auto count = decimal_arguments(
        "map", std::array{DecimalArgument{"--count", invocation.value("--count").value_or("53"),
                                          MAX_COUNT_ARGUMENT}});
    if (!count) {
        return count.error();
    }
    std::optional<MapOrigin> origin;
    if (origin_text) {
        const auto value = decimal_arguments(
            "map",
            std::array{DecimalArgument{from ? "--from" : "--to", *origin_text, MAX_TILE_ARGUMENT}});
        if (!value) {
            return value.error();
        }
        origin = MapOrigin{.from = from,
                           .logical = static_cast<std::uint16_t>((*value)[0]),
                           .count = static_cast<std::uint32_t>((*count)[0])};
    }
    const auto rows = span_option(invocation, "--rows", MAP_ROWS - 1);
    const auto positions = span_option(invocation, "--positions", TILES_PER_ROW - 1);
    if (!rows || !positions) {
        return EXIT_BAD_INPUT;
    }
    const auto loaded = load_topology("map", invocation);
    if (!loaded) {
        return loaded.error();
    }
    const Topology& topology = loaded->get();
    auto map = build_map(topology, metric, origin, topology_label(invocation));
    if (!map) {
        report("map: " + map_refusal_message(*origin, map.error(), topology.size()));
        return EXIT_REFUSED;
    }
    choose_window(*map, *rows, *positions);
    Output out(STDOUT_FILENO);
    switch (format) {
    case MapFormat::Svg: write_map_svg(out, *map, invocation.flag("--labels")); break;
    case MapFormat::Json: write_map_json(out, *map); break;
    case MapFormat::Csv: write_map_csv(out, *map); break;
    case MapFormat::Text: write_map_text(out, *map); break;
    }
    return out.finish(EXIT_OK);
}

}  // namespace

Command map_command() {
    return {
        .name = "map",
        .summary =
            "Draw a metric of the transfers from (or to) one logical tile over the "
            "physical layout, as a text grid, an SVG picture, JSON or CSV.",
        .options = {help_option(),
                    {.name = "--from",
                     .value_name = "LOGICAL",
                     .description = "Map the transfers from this logical tile"},
                    {.name = "--to",
                     .value_name = "LOGICAL",
                     .description = "Map the transfers to this logical tile"},
                    {.name = "--count",
                     .value_name = "WORDS",
                     .description = "Words per transfer (default 53)"},
                    choice_option(METRIC_OPTION, "METRIC", "What each tile shows", metric_names(),
                                  metric_name(MapMetric::SenderDelay)),
                    format_option(MAP_FORMATS),
                    {.name = "--labels",
                     .description = "With --format svg, write each tile's value in its cell, so "
                                    "that a printed or exported picture shows it"},
                    {.name = "--rows",
                     .value_name = "A..B",
                     .description = "Draw only rows A to B; JSON and CSV give only the tiles drawn"},
                    {.name = "--positions",
                     .value_name = "A..B",
                     .description = "Draw only positions A to B of each row"},
                    topology_option()},
        .notes = {"Cells are the physical tiles, 64 positions to a row; only the rows the "
                  "topology uses are drawn. Tiles the planner refuses are marked, each kind of "
                  "refusal with its own mark, and named below the map. The metrics logical and "
                  "physical are values of the tile alone: they take none of --from, --to and "
                  "--count.",
                  "JSON gives one object per logical tile of the topology (logical, physical, "
                  "row, position and the metric's value, or the planner's \"error\"), one per "
                  "line, only those in the window with --rows or --positions; CSV the same as "
                  "columns."},
        .examples = {{{"map --from 90"}},
                     {{"map --to 0 --metric mux-time --format svg > to-0.svg"}},
                     {{"map --metric logical --rows 0..3 --positions 0..15"}}},
        .exit_statuses = PLANNER_STATUSES,
        .run = run_map,
    };
}

}  // namespace zarn_exchange::tool
