// A metric of the transfers from (or to) one tile, for every tile of the
// 23 x 64 physical layout: the model, built from the library's explanation of
// each transfer, and its two renderers, a text grid and an SVG picture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output.hpp"
#include "zarn_exchange/error.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange::tool {

enum class MapMetric { SenderDelay, MuxTime, Direction, Displacement, Logical };

inline constexpr std::size_t MAP_CELLS = static_cast<std::size_t>(K410_ROWS) * TILES_PER_ROW;

// "sender delay", "mux time", "direction", "displacement", "logical tile".
[[nodiscard]] std::string_view metric_title(MapMetric metric) noexcept;

struct MapCell {
    bool has_tile = false;
    std::uint16_t logical = 0;  // the lowest logical tile at this position
    std::uint16_t sharing = 0;  // how many logical tiles the topology puts here
    std::optional<ExchangeError> refusal;  // the planner's answer when it refuses
    std::int32_t value = 0;
};

struct TileMap {
    MapMetric metric = MapMetric::SenderDelay;
    bool from = true;  // transfers from the origin, else to it
    std::uint16_t origin = 0;
    std::uint16_t origin_physical = 0;
    std::uint32_t count = 0;
    std::string topology_label;
    std::array<MapCell, MAP_CELLS> cells{};
    std::size_t outside = 0;  // logical tiles placed beyond the layout, not drawn
    std::optional<std::int32_t> minimum;  // over the cells with a value
    std::optional<std::int32_t> maximum;
};

// Plans the transfer between the origin and every logical tile of the
// topology. Fails with the planner's error when no cell could have a value:
// a count outside 1..4148, or an origin outside the topology.
[[nodiscard]] std::expected<TileMap, ExchangeError>
build_map(const Topology& topology, MapMetric metric, bool from, std::uint16_t origin,
          std::uint32_t count, std::string topology_label);

// What both renderers show: the title, whether a cell has a value, and the
// notes below a map, each opening with the renderer's mark for the cells it
// speaks of.
[[nodiscard]] std::string map_title(const TileMap& map);
[[nodiscard]] bool shows_value(const TileMap& map, const MapCell& cell) noexcept;
[[nodiscard]] std::vector<std::string> map_notes(const TileMap& map, std::string_view refused_mark,
                                                 std::string_view empty_mark);

void write_map_text(Output& out, const TileMap& map);
void write_map_svg(Output& out, const TileMap& map);

}  // namespace zarn_exchange::tool
