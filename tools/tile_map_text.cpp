// The map as a text grid: one column per position, one line per row.
#include <algorithm>
#include <array>
#include <string>

#include "tile_map.hpp"

namespace zarn_exchange::tool {

// Works in two passes: the first renders each cell to find one width for the whole grid, the
// second writes the lines. The notes come before the grid here, not after it.
void write_map_text(Output& out, const TileMap& map) {
    constexpr std::string_view REFUSED = "x";
    constexpr std::string_view EMPTY = ".";
    std::array<std::string, MAP_CELLS> texts;
    std::size_t width = 2;  // the widest position heading, "63"
    for (std::size_t i = 0; i < MAP_CELLS; ++i) {
        const MapCell& cell = map.cells[i];
        texts[i] = !cell.has_tile            ? std::string(EMPTY)
                   : shows_value(map, cell) ? std::to_string(cell.value)
                                             : std::string(REFUSED);
        width = std::max(width, texts[i].size());
    }
    const auto padded = [width](std::string_view text) {
        // Right-aligns with at least one blank in front: at width 4, "-78" gets two. No text may
        // be longer than width, or the unsigned subtraction would wrap; the starting width of 2
        // covers the headings and the loop above covers the cells.
        return std::string(width + 1 - text.size(), ' ') + std::string(text);
    };

    std::string text = map_title(map) + "\n";
    if (map.minimum) {
        text += "values from " + std::to_string(*map.minimum) + " to " +
                std::to_string(*map.maximum) + "\n";
    }
    for (const std::string& note : map_notes(map, std::string(REFUSED) + ": ", std::string(EMPTY) + ": ")) {
        text += note + "\n";
    }
    constexpr std::string_view CORNER = "row/pos";
    text += '\n';
    text += CORNER;
    for (std::uint16_t position = 0; position < TILES_PER_ROW; ++position) {
        text += padded(std::to_string(position));
    }
    text += '\n';
    out.write(text);
    // Cells are in physical order, so each row's cells follow one another.
    for (std::size_t first = 0; first < MAP_CELLS; first += TILES_PER_ROW) {
        std::string line = std::to_string(tile_row(static_cast<std::uint32_t>(first)));
        // Brings the row number to the width of the corner heading, so that the columns line up:
        // "3" gets six blanks in front.
        line.insert(0, CORNER.size() - line.size(), ' ');
        for (std::size_t i = first; i < first + TILES_PER_ROW; ++i) {
            line += padded(texts[i]);
        }
        line += '\n';
        out.write(line);
    }
}

}  // namespace zarn_exchange::tool
