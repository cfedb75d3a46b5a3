/*
 * Builds the grid model that the renderers draw and the wording they share. build_map checks the
 * count and the origin, then walks the topology's table from logical tile 0 upward, giving each
 * physical position a cell and asking the topology to explain the transfer between that tile and
 * the origin. A last pass takes the minimum and maximum over the cells that show a value.
 * map_title, shows_value and map_notes read the finished map without changing it, so the renderers
 * agree on titles, marks and counts.
 */
#include "tile_map.hpp"

#include <algorithm>
#include <map>
#include <string>

namespace zarn_exchange::tool {
namespace {

// Each distinct refusal with the number of cells it marks, in rendering order.
std::map<std::string, std::size_t> refusals_of(const TileMap& map) {
    // Keyed by the rendered message, so refusals that read the same share one note, and the notes
    // do not depend on the order of the cells.
    std::map<std::string, std::size_t> refusals;
    for (const MapCell& cell : map.cells) {
        if (cell.has_tile && cell.refusal) {
            ++refusals[to_string(*cell.refusal)];
        }
    }
    return refusals;
}

std::string plural(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + ' ' + std::string(count == 1 ? one : many);
}

}  // namespace

std::string_view metric_title(MapMetric metric) noexcept {
    switch (metric) {
    case MapMetric::SenderDelay: return "sender delay";
    case MapMetric::MuxTime: return "mux time";
    case MapMetric::Direction: return "direction";
    case MapMetric::Displacement: return "displacement";
    case MapMetric::Logical: return "logical tile";
    }
    // Answers for a value that is none of the enumerators. The switch has no default, so a
    // compiler that checks enumerations can point out a metric added without a title.
    return "?";
}

// "sender delay of 53-word transfers from logical tile 90 (physical 1), K410 topology".
std::string map_title(const TileMap& map) {
    return std::string(metric_title(map.metric)) + " of " + std::to_string(map.count) +
           "-word transfers " + (map.from ? "from" : "to") + " logical tile " +
           std::to_string(map.origin) + " (physical " + std::to_string(map.origin_physical) +
           "), " + map.topology_label + " topology";
}

// The logical number needs no plan, so a refused cell still shows it. For the other metrics a
// refused cell may hold a timing value, which is neither shown nor counted in the minimum and
// maximum.
bool shows_value(const TileMap& map, const MapCell& cell) noexcept {
    return cell.has_tile && (map.metric == MapMetric::Logical || !cell.refusal);
}

// The notes below a map: what the marks mean and what is not drawn.
std::vector<std::string> map_notes(const TileMap& map, std::string_view refused_mark,
                                  std::string_view empty_mark) {
    std::vector<std::string> notes;
    if (map.metric == MapMetric::Direction) {
        notes.emplace_back("direction 1: positive displacement; 2: negative displacement");
    }
    for (const auto& [rendering, cells] : refusals_of(map)) {
        // The closing bracket travels inside the noun, because plural() ends its text with it: "(1
        // tile)", "(3 tiles)".
        notes.push_back(std::string(refused_mark) + "the planner refuses: " + rendering + " (" +
                        plural(cells, "tile)", "tiles)"));
    }
    const auto empty = static_cast<std::size_t>(std::count_if(
        map.cells.begin(), map.cells.end(), [](const MapCell& cell) { return !cell.has_tile; }));
    if (empty != 0) {
        notes.push_back(std::string(empty_mark) + "no logical tile at this position (" +
                        plural(empty, "position)", "positions)"));
    }
    // Counts positions, not tiles: three logical tiles on one position add 1 here.
    const auto shared = static_cast<std::size_t>(std::count_if(
        map.cells.begin(), map.cells.end(), [](const MapCell& cell) { return cell.sharing > 1; }));
    if (shared != 0) {
        notes.push_back(plural(shared, "position holds", "positions hold") +
                        " more than one logical tile; the lowest is shown");
    }
    if (map.outside != 0) {
        notes.push_back(plural(map.outside, "logical tile lies", "logical tiles lie") +
                        " beyond the " + std::to_string(K410_ROWS) + " x " +
                        std::to_string(TILES_PER_ROW) + " layout and " + (map.outside == 1 ? "is" : "are") +
                        " not drawn");
    }
    return notes;
}

// An origin placed beyond the drawn layout is no error: it is counted in `outside` like other such
// tiles, and its transfers are still explained for the cells that are drawn.
std::expected<TileMap, ExchangeError>
build_map(const Topology& topology, MapMetric metric, bool from, std::uint16_t origin,
          std::uint32_t count, std::string topology_label) {
    if (auto valid = validate_count(count); !valid) {
        return std::unexpected(valid.error());
    }
    const auto origin_physical = topology.physical(origin);
    if (!origin_physical) {
        return std::unexpected(origin_physical.error());
    }
    TileMap map;
    map.metric = metric;
    map.from = from;
    map.origin = origin;
    map.origin_physical = *origin_physical;
    map.count = count;
    map.topology_label = std::move(topology_label);

    const auto table = topology.logical_to_physical();
    for (std::size_t index = 0; index < table.size(); ++index) {
        const auto logical = static_cast<std::uint16_t>(index);
        const std::uint16_t physical = table[index];
        // Must come before the cell is indexed: the array ends with the last drawn row, so with 23
        // rows of 64 the highest index is 1471.
        if (tile_row(physical) >= K410_ROWS) {
            ++map.outside;
            continue;
        }
        MapCell& cell = map.cells[physical];
        // Counted before the test for an earlier tile, so that tiles which do not get the cell
        // still show up in the note on shared positions.
        ++cell.sharing;
        if (cell.has_tile) {
            continue;  // the lowest logical tile keeps the cell
        }
        cell.has_tile = true;
        cell.logical = logical;
        // The origin's own cell takes the same path, as a transfer from a tile to itself.
        const PlanExplanation transfer = from ? topology.explain(origin, logical, count)
                                              : topology.explain(logical, origin, count);
        if (!transfer.plan) {
            // A refused transfer can still have timing, so the refusal is recorded here and the
            // value may be filled in below all the same.
            cell.refusal = transfer.plan.error();
        }
        if (metric == MapMetric::Logical) {
            cell.value = logical;
        } else if (const auto& timing = transfer.timing) {
            switch (metric) {
            case MapMetric::SenderDelay: cell.value = timing->sender_delay; break;
            case MapMetric::MuxTime: cell.value = timing->mux_time; break;
            case MapMetric::Direction: cell.value = static_cast<std::int32_t>(timing->direction); break;
            case MapMetric::Displacement: cell.value = timing->displacement; break;
            case MapMetric::Logical: break;
            }
        }
    }
    for (const MapCell& cell : map.cells) {
        if (shows_value(map, cell)) {
            // The first shown value seeds both ends through value_or. If no cell shows a value,
            // both stay empty together, and the renderers test just the minimum.
            map.minimum = std::min(map.minimum.value_or(cell.value), cell.value);
            map.maximum = std::max(map.maximum.value_or(cell.value), cell.value);
        }
    }
    return map;
}

}  // namespace zarn_exchange::tool
