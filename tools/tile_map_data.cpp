// The map as data: one record per logical tile of the topology, whether or
// not it is drawn, as JSON lines or CSV.
#include <string>

#include "tile_map.hpp"
#include "transfer.hpp"

namespace zarn_exchange::tool {
namespace {

// The metric's own column, unless it is already one of the tile's.
bool has_metric_column(const TileMap& map) noexcept { return needs_transfer(map.metric); }

// A CSV field: quoted, with its quotes doubled, when it holds a comma, a
// quote or a line break (Schedule("sender delay") does).
std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string field = "\"";
    for (const char c : text) {
        field += c == '"' ? "\"\"" : std::string(1, c);
    }
    return field + '"';
}

}  // namespace

void write_map_json(Output& out, const TileMap& map) {
    std::string key = "\"";
    key += metric_key(map.metric);
    key += "\":";
    for (const MapTile& tile : map.tiles) {
        std::string line = "{\"logical\":" + std::to_string(tile.logical) +
                           ",\"physical\":" + std::to_string(tile.physical) +
                           ",\"row\":" + std::to_string(tile_row(tile.physical)) +
                           ",\"position\":" + std::to_string(tile_position(tile.physical));
        if (tile.refusal) {
            line += ",\"error\":" + json_string(to_string(*tile.refusal));
        } else if (has_metric_column(map)) {
            line += ',';
            line += key;
            line += std::to_string(tile.value);
        }
        out.write(line + "}\n");
    }
}

void write_map_csv(Output& out, const TileMap& map) {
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
