// The map as data: one record per logical tile of the topology, whether or
// not it is drawn (with a window of rows or positions, the tiles in it), as
// JSON lines or CSV.
#include <string>

#include "render/map.hpp"
#include "render/plan.hpp"
#include "text/escape.hpp"
#include "text/json.hpp"

namespace zarn_exchange::tool {
namespace {

// The metric's own column, unless it is already one of the tile's.
bool has_metric_column(const TileMap& map) noexcept { return needs_transfer(map.metric); }

}  // namespace

void write_map_json(OutputBuffer& out, const TileMap& map) {
    for (const MapTile& tile : map.tiles) {
        if (!in_data(map, tile)) {
            continue;
        }
        std::string line;
        JsonWriter json(line);
        json.open_object()
            .member("logical", tile.logical)
            .member("physical", tile.physical)
            .member("row", tile_row(tile.physical))
            .member("position", tile_position(tile.physical));
        if (tile.refusal) {
            json.member(ERROR_KEY, to_string(*tile.refusal)).key("exchange_error");
            write_error_object(json, *tile.refusal);
        } else if (has_metric_column(map)) {
            json.member(metric_key(map.metric), tile.value);
        }
        json.close_object();
        out.write(line + "\n");
    }
}

void write_map_csv(OutputBuffer& out, const TileMap& map) {
    std::string header = "logical,physical,row,position";
    if (has_metric_column(map)) {
        header += ',';
        header += metric_key(map.metric);
    }
    if (map.origin) {
        header += ",error";
    }
    out.write(header + "\n");
    for (const MapTile& tile : map.tiles) {
        if (!in_data(map, tile)) {
            continue;
        }
        std::string line = std::to_string(tile.logical) + ',' + std::to_string(tile.physical) +
                           ',' + std::to_string(tile_row(tile.physical)) + ',' +
                           std::to_string(tile_position(tile.physical));
        if (has_metric_column(map)) {
            line += ',';
            line += tile.refusal ? std::string() : std::to_string(tile.value);
        }
        if (map.origin) {
            line += ',';
            line += tile.refusal ? csv_field(to_string(*tile.refusal)) : std::string();
        }
        out.write(line + "\n");
    }
}

}  // namespace zarn_exchange::tool
