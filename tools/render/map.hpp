// A metric of the transfers from (or to) one tile, for every tile of a
// topology, laid out as the physical tiles sit: the model, built from the
// library's explanation of each transfer, and its renderers: a text grid, an
// SVG picture, and JSON and CSV with one record per logical tile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/output_buffer.hpp"
#include "zarn_exchange/error.hpp"
#include "zarn_exchange/route.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange::tool {

enum class MapMetric : std::uint8_t {
    SenderDelay,
    MuxTime,
    Direction,
    Displacement,
    Logical,
    Physical
};

// One value of a metric that takes only a few, with what it means.
struct MetricValue {
    std::int32_t value;
    std::string_view meaning;  // "positive displacement"
};

// The direction's values, as the route gives them.
inline constexpr std::array<MetricValue, 2> DIRECTION_VALUES{{
    {static_cast<std::int32_t>(DIRECTION_POSITIVE), "positive displacement"},
    {static_cast<std::int32_t>(DIRECTION_NEGATIVE), "negative displacement"},
}};

// What a metric is called and what it is, one row per metric, in the order
// of MapMetric: the option's values, the titles, the data's columns and the
// renderers all read it.
struct MetricDescription {
    MapMetric metric;
    std::string_view name;   // as --metric names it: "sender-delay"
    std::string_view title;  // as titles say it: "sender delay"
    std::string_view key;    // as JSON and CSV name it: "sender_delay"
    bool of_transfer;        // a value of each transfer, not of the tile alone
    // The values it takes, each with its meaning, for a metric of a few
    // values, which legends list one by one; empty for a scale.
    std::span<const MetricValue> values;
};

inline constexpr std::array<MetricDescription, 6> MAP_METRICS{{
    {MapMetric::SenderDelay, "sender-delay", "sender delay", "sender_delay", true, {}},
    {MapMetric::MuxTime, "mux-time", "mux time", "mux_time", true, {}},
    {MapMetric::Direction, "direction", "direction", "direction", true, DIRECTION_VALUES},
    {MapMetric::Displacement, "displacement", "displacement", "displacement", true, {}},
    {MapMetric::Logical, "logical", "logical tile", "logical", false, {}},
    {MapMetric::Physical, "physical", "physical tile", "physical", false, {}},
}};

// The option that chooses a map's metric by its name, and messages that name it.
inline constexpr std::string_view METRIC_OPTION = "--metric";

[[nodiscard]] constexpr const MetricDescription& describe(MapMetric metric) noexcept {
    return MAP_METRICS[static_cast<std::size_t>(metric)];
}

static_assert([] {
    for (std::size_t i = 0; i < MAP_METRICS.size(); ++i) {
        if (static_cast<std::size_t>(MAP_METRICS[i].metric) != i) {
            return false;
        }
    }
    return true;
}());

[[nodiscard]] constexpr std::string_view metric_name(MapMetric metric) noexcept {
    return describe(metric).name;
}
[[nodiscard]] constexpr std::string_view metric_title(MapMetric metric) noexcept {
    return describe(metric).title;
}
[[nodiscard]] constexpr std::string_view metric_key(MapMetric metric) noexcept {
    return describe(metric).key;
}
[[nodiscard]] constexpr bool needs_transfer(MapMetric metric) noexcept {
    return describe(metric).of_transfer;
}
// The values of a metric of a few values, in the order legends list them;
// empty for a scale.
[[nodiscard]] constexpr std::span<const MetricValue> metric_values(MapMetric metric) noexcept {
    return describe(metric).values;
}

// What `value` of a metric of a few values means; empty for any other.
[[nodiscard]] constexpr std::string_view value_meaning_of(std::span<const MetricValue> values,
                                                          std::int32_t value) noexcept {
    for (const MetricValue& known : values) {
        if (known.value == value) {
            return known.meaning;
        }
    }
    return {};
}
static_assert(value_meaning_of(DIRECTION_VALUES, 2) == "negative displacement");
static_assert(value_meaning_of(DIRECTION_VALUES, 3).empty());

// The grid: every physical tile the exchange reaches, row by row.
inline constexpr std::size_t MAP_ROWS = EXCHANGE_TILES / TILES_PER_ROW;
inline constexpr std::size_t MAP_CELLS = EXCHANGE_TILES;

// One logical tile of the topology.
struct MapTile {
    std::uint16_t logical = 0;
    std::uint16_t physical = 0;
    std::optional<ExchangeError> refusal;  // the planner's answer when it refuses
    std::int32_t value = 0;
};

struct MapCell {
    std::optional<std::size_t> tile;  // into TileMap::tiles: the lowest logical tile here
    std::uint16_t sharing = 0;        // how many logical tiles the topology puts here
};

// Rows or positions first to last, both included.
struct Span {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    [[nodiscard]] constexpr bool holds(std::uint32_t at) const noexcept {
        return first <= at && at <= last;
    }
    [[nodiscard]] constexpr std::uint32_t size() const noexcept { return last - first + 1; }
    friend constexpr bool operator==(const Span&, const Span&) = default;
};

// The transfer a map is of, when its metric needs one.
struct MapOrigin {
    bool from = true;  // transfers from the origin, else to it
    std::uint16_t logical = 0;
    std::uint16_t physical = 0;
    std::uint32_t count = 0;
};

struct TileMap {
    MapMetric metric = MapMetric::SenderDelay;
    std::optional<MapOrigin> origin;
    std::string topology_label;
    std::vector<MapTile> tiles;  // one per logical tile, in logical order
    std::array<MapCell, MAP_CELLS> cells{};
    std::size_t outside = 0;     // logical tiles beyond the exchange's reach, not drawn
    Span rows;                   // the rows drawn: those the topology uses, unless chosen
    Span positions{0, TILES_PER_ROW - 1};
    bool windowed = false;       // rows or positions chosen: the data shows only the tiles drawn
    std::optional<std::int32_t> minimum;  // over the drawn cells with a value
    std::optional<std::int32_t> maximum;

    [[nodiscard]] const MapTile* tile_at(std::size_t cell) const noexcept {
        return cells[cell].tile ? &tiles[*cells[cell].tile] : nullptr;
    }
    [[nodiscard]] bool drawn(std::size_t cell) const noexcept {
        return rows.holds(tile_row(static_cast<std::uint32_t>(cell))) &&
               positions.holds(tile_position(static_cast<std::uint32_t>(cell)));
    }
};

// Plans the transfer between the origin and every logical tile of the
// topology; a metric of the tile alone (logical, physical) needs no origin.
// Fails with the planner's error when no cell could have a value: a count
// outside 1..4148, or an origin outside the topology.
[[nodiscard]] std::expected<TileMap, ExchangeError> build_map(const Topology& topology,
                                                              MapMetric metric,
                                                              std::optional<MapOrigin> origin,
                                                              std::string topology_label);

// Why build_map refused the origin's transfers, as messages say it:
//   cannot plan transfers from 1472 (53 words): logical tile 1472 is not in
//   the topology (logical 0 to 1471): Tile(1472)
[[nodiscard]] std::string map_refusal_message(const MapOrigin& origin, const ExchangeError& error,
                                              std::size_t topology_tiles);

// Draws only `rows` and `positions` of the map (both within the grid), and
// sets the range of values to what is drawn.
void choose_window(TileMap& map, std::optional<Span> rows, std::optional<Span> positions);

// Whether the map's data (JSON and CSV) holds `tile`: every tile of the
// topology, or with a window only those drawn.
[[nodiscard]] bool in_data(const TileMap& map, const MapTile& tile) noexcept;

// How a renderer marks the cells of a refusal: "x: ", "grey, crossed: ".
using RefusedMark = std::string (*)(const ExchangeError& refusal);

// What the renderers show: the title, whether a tile has a value, and the
// notes below a map, each opening with the renderer's mark for the cells it
// speaks of.
[[nodiscard]] std::string map_title(const TileMap& map);
[[nodiscard]] bool shows_value(const TileMap& map, const MapTile& tile) noexcept;
[[nodiscard]] std::vector<std::string> map_notes(const TileMap& map, RefusedMark refused_mark,
                                                 std::string_view empty_mark);
// "direction 1: positive displacement", for the values of a two-valued metric.
[[nodiscard]] std::string value_meaning(MapMetric metric, std::int32_t value);

void write_map_text(OutputBuffer& out, const TileMap& map);
// With `data_attributes`, each cell's group carries data-physical and, for a
// tile, data-logical and data-value: the value or "error" that
// write_map_json gives that tile. Scripts (the explorer page) read them.
void write_map_svg(OutputBuffer& out, const TileMap& map, bool labels,
                   bool data_attributes = false);
// What turns the SVG picture of `shown` into that of `map`, both written
// with data attributes and without labels, for a script that keeps the
// picture's elements and changes only what differs (the explorer page):
//   - the title (of the picture, and its heading), a line;
//   - a line for each cell, in the picture's order: empty when the cell's
//     element stays as it is; the cell's new element when its parts differ
//     (another tile, the origin's outline, a refusal's cross); else its data
//     value, fill, ink and hover text, each after a '\x1f';
//   - the rest: what follows the last cell's element (the legend, notes).
// Texts are as an XML reader reads them from the picture's markup.
// Returns false, writing nothing, when the pictures' frames differ (size,
// rows, positions, metric): a new picture is needed.
bool write_map_svg_changes(OutputBuffer& out, const TileMap& map, const TileMap& shown);
void write_map_json(OutputBuffer& out, const TileMap& map);
void write_map_csv(OutputBuffer& out, const TileMap& map);

}  // namespace zarn_exchange::tool
