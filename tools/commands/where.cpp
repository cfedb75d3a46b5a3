// where PHYSICAL...: the logical tile on each physical tile.
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "commands/common.hpp"
#include "render/where.hpp"

namespace zarn_exchange::tool {
namespace {

// Converts all the arguments before loading the topology or writing anything, so a bad third tile
// leaves standard output empty even when the first two are good. Order and repeats are kept:
// `where 5 5` answers twice.
int run_where(const Invocation& invocation) {
    std::vector<std::uint16_t> tiles;
    tiles.reserve(invocation.arguments.size());
    for (const std::string_view text : invocation.arguments) {
        const auto value = decimal_argument("where", {"PHYSICAL", text, MAX_TILE_ARGUMENT});
        if (!value) {
            return value.error();
        }
        tiles.push_back(static_cast<std::uint16_t>(*value));
    }
    const auto loaded = load_topology("where", invocation);
    if (!loaded) {
        return loaded.error();
    }
    const Topology& topology = loaded->get();
    const bool json = chosen_format(invocation, TEXT_OR_JSON) ==
                      static_cast<std::size_t>(OutputFormat::Json);
    Output out(STDOUT_FILENO);
    // One tile without a logical tile makes the whole run end with EXIT_REFUSED. The loop still
    // goes on to the others, and a later tile that is found does not set the status back.
    int status = EXIT_OK;
    for (const std::uint16_t physical : tiles) {
        const TilePlace place = place_of(topology, physical);
        // JSON writes an object for each tile, found or not, so its objects match the arguments
        // one to one. Text writes a line only for a tile that is found.
        if (json) {
            out.write(where_json(place));
        } else if (place.logical) {
            out.write(where_text(place));
        }
        if (!place.logical) {
            status = EXIT_REFUSED;
            // The flush brings out the answers to earlier tiles before this message, keeping the
            // order of the arguments where both streams share a terminal. When it fails the
            // message is left out.
            if (out.flush()) {
                report("where: " + where_refusal(place, topology_label(invocation)));
            }
        }
    }
    return out.finish(status);
}

}  // namespace

Command where_command() {
    return {
        .name = "where",
        .summary = "Find the logical tile placed on each PHYSICAL tile, with its row and position.",
        .arguments = {{.name = "PHYSICAL",
                       .description =
                           "Physical tiles (0 to " + std::to_string(MAX_TILE_ARGUMENT) + ")",
                       .repeated = true}},
        .options = {help_option(), format_option(TEXT_OR_JSON), topology_option()},
        .notes = {"A physical tile that holds no logical tile is named on standard error "
                  "(in JSON its \"logical\" is null), and the status is 1."},
        .examples = {{{"where 1412"}}, {{"where 0 1 2 --format json"}}},
        .exit_statuses = PLANNER_STATUSES,
        .run = run_where,
    };
}

}  // namespace zarn_exchange::tool
