// The logical tile on a physical tile, as `where` shows it: hardware traces
// name tiles by their physical number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarn_exchange/topology.hpp"

namespace zarn_exchange::tool {

// A physical tile and the logical tile placed on it, if any. Its row and
// position are the library's (tile_row, tile_position), as for a placed
// tile; there are none beyond the exchange's reach.
struct TilePlace {
    std::uint16_t physical = 0;
    std::optional<std::uint16_t> logical;  // none: no logical tile is placed there
};

[[nodiscard]] TilePlace place_of(const Topology& topology, std::uint16_t physical) noexcept;

// "physical 1412: logical 136, row 22, position 4\n"; "none" for what the
// tile does not have: "physical 5: logical none, row 0, position 5\n",
// "physical 2048: logical none, row none, position none\n".
[[nodiscard]] std::string where_text(const TilePlace& place);
// {"physical":1412,"logical":136,"row":22,"position":4} and a line feed;
// "logical" is null where no logical tile is placed, "row" and "position"
// beyond the exchange's reach.
[[nodiscard]] std::string where_json(const TilePlace& place);
// Why a tile has no logical tile: "physical tile 5 holds no logical tile of
// the K410 topology", or that it is beyond the exchange's reach.
[[nodiscard]] std::string where_refusal(const TilePlace& place, std::string_view topology_label);

}  // namespace zarn_exchange::tool
