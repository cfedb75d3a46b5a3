#include "render/where.hpp"

#include "text/json.hpp"
#include "zarn_exchange/explain.hpp"

namespace zarn_exchange::tool {

TilePlace place_of(const Topology& topology, std::uint16_t physical) noexcept {
    return {physical, topology.logical(physical)};
}

namespace {

// The tile's row and position, as a placed tile has them; none beyond the
// exchange's reach.
struct Site {
    std::optional<std::uint32_t> row;
    std::optional<std::uint32_t> position;
};

Site site_of(const TilePlace& place) noexcept {
    if (!within_exchange(place.physical)) {
        return {};
    }
    const PlacedTile placed = place_tile(place.logical.value_or(0), place.physical);
    return {placed.row, placed.position};
}

void write_number_or_null(JsonWriter<std::string>& json, std::string_view key,
                          std::optional<std::uint32_t> value) {
    json.key(key);
    if (value) {
        json.number(*value);
    } else {
        json.null();
    }
}

}  // namespace

std::string where_text(const TilePlace& place) {
    // "none" where the JSON line has null.
    const auto number_or_none = [](std::optional<std::uint32_t> value) {
        return value ? std::to_string(*value) : std::string("none");
    };
    const Site site = site_of(place);
    return "physical " + std::to_string(place.physical) + ": logical " +
           number_or_none(place.logical) + ", row " + number_or_none(site.row) + ", position " +
           number_or_none(site.position) + "\n";
}

std::string where_json(const TilePlace& place) {
    std::string text;
    JsonWriter json(text);
    json.open_object().member("physical", place.physical);
    write_number_or_null(
        json, "logical",
        place.logical ? std::optional<std::uint32_t>(*place.logical) : std::nullopt);
    const Site site = site_of(place);
    write_number_or_null(json, "row", site.row);
    write_number_or_null(json, "position", site.position);
    json.close_object();
    return text + "\n";
}

std::string where_refusal(const TilePlace& place, std::string_view topology_label) {
    std::string text = "physical tile " + std::to_string(place.physical);
    // Reach is tested first because a tile beyond it has no logical tile either. place.logical is
    // taken to be empty, not checked.
    if (!within_exchange(place.physical)) {
        return text + " is " + beyond_reach_text() + ", so no logical tile is placed on it";
    }
    return text + " holds no logical tile of the " + std::string(topology_label) + " topology";
}

}  // namespace zarn_exchange::tool
