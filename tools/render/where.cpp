#include "render/where.hpp"

#include "text/json.hpp"
#include "zarn_exchange/explain.hpp"

namespace zarn_exchange::tool {

TilePlace place_of(const Topology& topology, std::uint16_t physical) noexcept {
    const PlacedTile placed = place_tile(0, physical);
    return {.physical = physical,
            .row = placed.row,
            .position = placed.position,
            .logical = topology.logical(physical)};
}

std::string where_text(const TilePlace& place) {
    return "physical " + std::to_string(place.physical) + ": logical " +
           (place.logical ? std::to_string(*place.logical) : "none") + ", row " +
           std::to_string(place.row) + ", position " + std::to_string(place.position) + "\n";
}

std::string where_json(const TilePlace& place) {
    std::string text;
    JsonWriter json(text);
    json.open_object().member("physical", place.physical).key("logical");
    if (place.logical) {
        json.number(*place.logical);
    } else {
        json.null();
    }
    json.member("row", place.row).member("position", place.position).close_object();
    return text + "\n";
}

std::string where_refusal(const TilePlace& place, std::string_view topology_label) {
    std::string text = "physical tile " + std::to_string(place.physical);
    if (!within_exchange(place.physical)) {
        return text + " is " + beyond_reach_text() + ", so no logical tile is placed on it";
    }
    return text + " holds no logical tile of the " + std::string(topology_label) + " topology";
}

}  // namespace zarn_exchange::tool
