/*
 * Builds a map of one metric over the physical tiles and words its title, notes and refusals.
 * build_map settles the origin, asks the topology to explain one transfer per logical tile and
 * places each tile in the cell of its physical tile. choose_window may then narrow what is drawn.
 * The minimum, maximum and notes depend on the drawn cells, so notes are to be taken after the
 * window is chosen.
 */
#include "render/map.hpp"

#include <algorithm>
#include <map>
#include <string>

#include "render/refusal.hpp"
#include "text/wording.hpp"
#include "zarn_exchange/explain.hpp"
#include "zarn_exchange/route.hpp"

namespace zarn_exchange::tool {
namespace {

// Keeps the refusal itself beside the count, since the map's key is only its text and the caller's
// mark is chosen from the error.
struct MarkedRefusal {
    ExchangeError refusal;
    std::size_t cells = 0;
};

// Each distinct refusal with the number of drawn cells it marks, in
// rendering order.
std::map<std::string, MarkedRefusal> refusals_of(const TileMap& map) {
    std::map<std::string, MarkedRefusal> refusals;
    for (std::size_t i = 0; i < MAP_CELLS; ++i) {
        const MapTile* tile = map.tile_at(i);
        if (tile != nullptr && map.drawn(i) && tile->refusal) {
            // try_emplace adds an entry with 0 cells the first time and leaves an existing one
            // alone, so the increment serves both cases. Refusals with the same text share one
            // entry.
            ++refusals.try_emplace(to_string(*tile->refusal), MarkedRefusal{*tile->refusal})
                  .first->second.cells;
        }
    }
    return refusals;
}

std::int32_t tile_value(MapMetric metric, const MapTile& tile,
                        const std::optional<Timing>& timing) {
    // The tile numbers need no transfer and are answered before the timing is tested. The other
    // metrics give 0 without a timing, and shows_value keeps a refused tile's value out of the
    // range.
    switch (metric) {
    case MapMetric::Logical: return tile.logical;
    case MapMetric::Physical: return tile.physical;
    default: break;
    }
    if (!timing) {
        return 0;
    }
    switch (metric) {
    case MapMetric::SenderDelay: return timing->sender_delay;
    case MapMetric::MuxTime: return timing->mux_time;
    case MapMetric::Direction: return static_cast<std::int32_t>(timing->direction);
    case MapMetric::Displacement: return timing->displacement;
    default: return 0;
    }
}

// Runs again whenever the window changes, so the old extremes are cleared first. Both stay empty
// if no drawn tile shows a value.
void set_range(TileMap& map) {
    map.minimum.reset();
    map.maximum.reset();
    for (std::size_t i = 0; i < MAP_CELLS; ++i) {
        const MapTile* tile = map.tile_at(i);
        if (tile != nullptr && map.drawn(i) && shows_value(map, *tile)) {
            // The first value seeds both ends, so values of 40 and 53 give 40 to 53 and not 0 to
            // 53.
            map.minimum = std::min(map.minimum.value_or(tile->value), tile->value);
            map.maximum = std::max(map.maximum.value_or(tile->value), tile->value);
        }
    }
}

}  // namespace

std::string value_meaning(MapMetric metric, std::int32_t value) {
    std::string text = std::string(metric_title(metric)) + ' ' + std::to_string(value);
    if (const std::string_view meaning = value_meaning_of(metric_values(metric), value);
        !meaning.empty()) {
        text += ": ";
        text += meaning;
    }
    return text;
}

// "sender delay of 53-word transfers from logical tile 90 (physical 1), K410
// topology"; "logical tile of each physical tile, K410 topology".
std::string map_title(const TileMap& map) {
    if (!map.origin) {
        return std::string(metric_title(map.metric)) + " of each physical tile, " +
               map.topology_label + " topology";
    }
    const MapOrigin& origin = *map.origin;
    return std::string(metric_title(map.metric)) + " of " + std::to_string(origin.count) +
           "-word transfers " + (origin.from ? "from" : "to") + " logical tile " +
           std::to_string(origin.logical) + " (physical " + std::to_string(origin.physical) +
           "), " + map.topology_label + " topology";
}

// Without a window every tile counts, even one beyond the exchange that has no cell. With one, the
// reach is tested first, because the physical tile is then used as a cell index.
bool in_data(const TileMap& map, const MapTile& tile) noexcept {
    return !map.windowed || (within_exchange(tile.physical) && map.drawn(tile.physical));
}

// A refusal hides a value only if the metric comes from a transfer; logical and physical numbers
// are shown regardless.
bool shows_value(const TileMap& map, const MapTile& tile) noexcept {
    return !needs_transfer(map.metric) || !tile.refusal;
}

// The notes below a map: what the marks mean and what is not drawn.
std::vector<std::string> map_notes(const TileMap& map, RefusedMark refused_mark,
                                   std::string_view empty_mark) {
    std::vector<std::string> notes;
    for (const auto& [rendering, marked] : refusals_of(map)) {
        // plural writes the number before the noun, so the closing bracket travels with the noun:
        // 3 cells end in "(3 tiles)".
        notes.push_back(refused_mark(marked.refusal) + "the planner refuses: " + rendering + " (" +
                        plural(marked.cells, "tile)", "tiles)"));
    }
    std::size_t empty = 0;
    std::size_t shared = 0;
    for (std::size_t i = 0; i < MAP_CELLS; ++i) {
        if (map.drawn(i)) {
            empty += map.cells[i].tile ? 0U : 1U;
            // A position counts once however many tiles share it.
            shared += map.cells[i].sharing > 1 ? 1U : 0U;
        }
    }
    if (empty != 0) {
        notes.push_back(std::string(empty_mark) + "no logical tile at this position (" +
                        plural(empty, "position)", "positions)"));
    }
    if (shared != 0) {
        notes.push_back(plural(shared, "position holds", "positions hold") +
                        " more than one logical tile; the lowest is shown");
    }
    // This count covers the whole topology, whatever the window, unlike the two above.
    if (map.outside != 0) {
        notes.push_back(plural(map.outside, "logical tile lies", "logical tiles lie") + " " +
                        beyond_reach_text() + " and " + (map.outside == 1 ? "is" : "are") +
                        " not drawn");
    }
    return notes;
}

std::string map_refusal_message(const MapOrigin& origin, const ExchangeError& error,
                                std::size_t topology_tiles) {
    // build_map returns only the errors of the count check and of the origin's lookup, so whatever
    // is not a count is worded as a missing tile.
    const std::string meaning = error.is<ExchangeError::Count>()
                                    ? count_refusal(origin.count)
                                    : missing_tile("logical tile", origin.logical, topology_tiles);
    std::string message = "cannot plan transfers ";
    message += origin.from ? "from " : "to ";
    message += std::to_string(origin.logical);
    message += " (" + plural(origin.count, "word", "words") + "): ";
    message += meaning;
    message += ": ";
    message += to_string(error);
    return message;
}

std::expected<TileMap, ExchangeError> build_map(const Topology& topology, MapMetric metric,
                                                std::optional<MapOrigin> origin,
                                                std::string topology_label) {
    // A bad count or origin would spoil every transfer alike, so it fails the whole map here.
    // Refusals met later belong to single tiles and are kept with them.
    if (origin) {
        if (auto valid = validate_count(origin->count); !valid) {
            return std::unexpected(valid.error());
        }
        const auto origin_physical = topology.physical(origin->logical);
        if (!origin_physical) {
            return std::unexpected(origin_physical.error());
        }
        origin->physical = *origin_physical;
    }
    TileMap map;
    map.metric = metric;
    map.origin = origin;
    map.topology_label = std::move(topology_label);

    const auto table = topology.logical_to_physical();
    map.tiles.reserve(table.size());
    std::optional<Span> used_rows;
    for (std::size_t index = 0; index < table.size(); ++index) {
        MapTile tile;
        tile.logical = static_cast<std::uint16_t>(index);
        tile.physical = table[index];
        std::optional<Timing> timing;
        // The origin is sender or receiver as asked, and the tile takes the other part. The
        // origin's own tile goes through too and gets the planner's refusal of a transfer to
        // itself.
        if (origin) {
            const PlanExplanation transfer =
                origin->from ? topology.explain(origin->logical, tile.logical, origin->count)
                             : topology.explain(tile.logical, origin->logical, origin->count);
            if (!transfer.plan) {
                tile.refusal = transfer.plan.error();
            }
            timing = transfer.timing;
        }
        tile.value = tile_value(metric, tile, timing);
        map.tiles.push_back(tile);
        // This must come before the cell is indexed. Such a tile stays in the list of tiles but
        // has no cell and does not widen the rows.
        if (!within_exchange(tile.physical)) {
            ++map.outside;
            continue;
        }
        // If logical tiles 5 and 9 share a physical tile, the cell ends with a sharing of 2 and
        // keeps tile 5, as the table is walked in ascending order.
        MapCell& cell = map.cells[tile.physical];
        ++cell.sharing;
        if (!cell.tile) {
            cell.tile = index;  // the lowest logical tile keeps the cell
        }
        const std::uint32_t row = tile_row(tile.physical);
        // The span grows to take in each row: rows 4, 2 and 7 give 4 to 4, 2 to 4, then 2 to 7,
        // with the unused rows between included.
        used_rows = Span{std::min(used_rows.value_or(Span{row, row}).first, row),
                         std::max(used_rows.value_or(Span{row, row}).last, row)};
    }
    // With no tile inside the exchange, row 0 alone is drawn. The range comes after the rows,
    // since it looks only at drawn cells.
    map.rows = used_rows.value_or(Span{0, 0});
    set_range(map);
    return map;
}

// A span that is not given keeps its present value, and either one makes the map windowed. The
// spans are taken as they are, so their bounds are the caller's to check. The range is worked out
// again because other cells may now be drawn.
void choose_window(TileMap& map, std::optional<Span> rows, std::optional<Span> positions) {
    if (rows) {
        map.rows = *rows;
    }
    if (positions) {
        map.positions = *positions;
    }
    map.windowed = rows || positions;
    set_range(map);
}

}  // namespace zarn_exchange::tool
