// The map as a text grid: one column per position, one line per row, over
// the rows and positions drawn.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "render/map.hpp"
#include "zarn_exchange/route.hpp"

namespace zarn_exchange::tool {
namespace {

// The mark of a refused cell, one per kind of refusal in the order
// ExchangeError lists them, so that a refusal of the tile itself and one of
// its schedule look different in the grid.
constexpr std::array<std::string_view, ExchangeError::VARIANT_COUNT> REFUSAL_MARKS{
    "t",  // Tile
    "=",  // DuplicateTile: the origin itself
    "c",  // Count
    "r",  // ReceiverSet
    "s",  // Schedule
    "p",  // PlanOffsetRange
    "a",  // Address
    "h",  // HostPacket
};
constexpr std::string_view EMPTY = ".";

// Each mark one byte, told apart from the others, from an empty cell and from
// a value's digits and sign.
static_assert([] {
    for (std::size_t i = 0; i < REFUSAL_MARKS.size(); ++i) {
        const std::string_view mark = REFUSAL_MARKS[i];
        if (mark.size() != 1 || mark == EMPTY || (mark[0] >= '0' && mark[0] <= '9') ||
            mark[0] == '-') {
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (REFUSAL_MARKS[j] == mark) {
                return false;
            }
        }
    }
    return true;
}());

std::string_view refusal_mark(const ExchangeError& refusal) noexcept {
    return REFUSAL_MARKS[refusal.index()];
}

}  // namespace

void write_map_text(OutputBuffer& out, const TileMap& map) {
    std::vector<std::string> texts(MAP_CELLS);
    std::size_t width = 2;  // the widest position heading, "63"
    for (std::size_t i = 0; i < MAP_CELLS; ++i) {
        if (!map.drawn(i)) {
            continue;
        }
        const MapTile* tile = map.tile_at(i);
        texts[i] = tile == nullptr           ? std::string(EMPTY)
                   : shows_value(map, *tile) ? std::to_string(tile->value)
                                             : std::string(refusal_mark(*tile->refusal));
        width = std::max(width, texts[i].size());
    }
    const auto padded = [width](std::string_view text) {
        return std::string(width + 1 - text.size(), ' ') + std::string(text);
    };

    std::string text = map_title(map) + "\n";
    if (const auto values = metric_values(map.metric); !values.empty()) {
        for (const MetricValue& known : values) {
            text += value_meaning(map.metric, known.value) + "\n";
        }
    } else if (map.minimum) {
        text += "values from " + std::to_string(*map.minimum) + " to " +
                std::to_string(*map.maximum) + "\n";
    }
    for (const std::string& note : map_notes(
             map,
             [](const ExchangeError& refusal) { return std::string(refusal_mark(refusal)) + ": "; },
             std::string(EMPTY) + ": ")) {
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
