// The map as a text grid: one column per position, one line per row, over
// the rows and positions drawn.
#include <algorithm>
#include <string>
#include <vector>

#include "render/map.hpp"
#include "zarn_exchange/route.hpp"

namespace zarn_exchange::tool {

void write_map_text(OutputBuffer& out, const TileMap& map) {
    constexpr std::string_view REFUSED = "x";
    constexpr std::string_view EMPTY = ".";
    std::vector<std::string> texts(MAP_CELLS);
    std::size_t width = 2;  // the widest position heading, "63"
    for (std::size_t i = 0; i < MAP_CELLS; ++i) {
        if (!map.drawn(i)) {
            continue;
        }
        const MapTile* tile = map.tile_at(i);
        texts[i] = tile == nullptr           ? std::string(EMPTY)
                   : shows_value(map, *tile) ? std::to_string(tile->value)
                                             : std::string(REFUSED);
        width = std::max(width, texts[i].size());
    }
    const auto padded = [width](std::string_view text) {
        return std::string(width + 1 - text.size(), ' ') + std::string(text);
    };

    std::string text = map_title(map) + "\n";
    if (is_two_valued(map.metric)) {
        for (const std::int32_t value :
             {std::int32_t{DIRECTION_POSITIVE}, std::int32_t{DIRECTION_NEGATIVE}}) {
            text += value_meaning(map.metric, value) + "\n";
        }
    } else if (map.minimum) {
        text += "values from " + std::to_string(*map.minimum) + " to " +
                std::to_string(*map.maximum) + "\n";
    }
    for (const std::string& note :
         map_notes(map, std::string(REFUSED) + ": ", std::string(EMPTY) + ": ")) {
        text += note + "\n";
    }
    constexpr std::string_view CORNER = "row/pos";
    text += '\n';
    text += CORNER;
    for (std::uint32_t position = map.positions.first; position <= map.positions.last; ++position) {
        text += padded(std::to_string(position));
    }
    text += '\n';
    out.write(text);
    for (std::uint32_t row = map.rows.first; row <= map.rows.last; ++row) {
        std::string line = std::to_string(row);
        line.insert(0, CORNER.size() - line.size(), ' ');
        for (std::uint32_t position = map.positions.first; position <= map.positions.last;
             ++position) {
            line += padded(texts[row * TILES_PER_ROW + position]);
        }
        line += '\n';
        out.write(line);
    }
}

}  // namespace zarn_exchange::tool
