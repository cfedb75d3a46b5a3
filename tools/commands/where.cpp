// where [PHYSICAL...]: the logical tile on each physical tile.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/common.hpp"
#include "commands/registry.hpp"
#include "read/numbers.hpp"
#include "read/tile_reader.hpp"
#include "render/where.hpp"

namespace zarn_exchange::tool {
namespace {

// Writes each tile's place as it comes, a line for every tile given, so that
// the output's lines stand for the input's tiles one for one; a tile that
// holds no logical tile is named on standard error too.
class Places final : public TileSink {
public:
    // Keeps references only, so the invocation, the topology and the output must outlive this
    // object. The format is looked up once here rather than for each tile.
    Places(const Invocation& invocation, const Topology& topology, Output& out)
        : invocation_(invocation),
          topology_(topology),
          out_(out),
          json_(invocation[TEXT_OR_JSON] == OutputFormat::Json) {}

    // False once the output has failed: nothing more can be written.
    bool tile(std::uint16_t physical) override {
        const TilePlace place = place_of(topology_, physical);
        out_.write(json_ ? where_json(place) : where_text(place));
        if (!place.logical) {
            // Set by a tile that holds no logical one and not reset by later tiles: after one such
            // tile among many good ones the status stays EXIT_REFUSED, while the remaining tiles
            // still get their lines.
            status_ = EXIT_REFUSED;
            // The tile's line goes out before its message, so the two appear in order on a shared
            // terminal; after a failed flush the message is dropped.
            if (out_.flush()) {
                report(invocation_.message(where_refusal(place, topology_label(invocation_))));
            }
        }
        return !out_.failed();
    }

    [[nodiscard]] int status() const noexcept { return status_; }

private:
    const Invocation& invocation_;
    const Topology& topology_;
    Output& out_;
    bool json_;
    int status_ = EXIT_OK;
};

// Parses all the arguments before loading the topology or writing, so one bad tile, even the last,
// ends with EXIT_BAD_INPUT and no output lines for the good ones before it.
int where_of_arguments(const Invocation& invocation) {
    std::vector<std::uint16_t> tiles;
    tiles.reserve(invocation.arguments.size());
    for (const std::string_view text : invocation.arguments) {
        const auto physical = physical_tile(argument_token(text));
        if (!physical) {
            report(invocation.message(physical.error()));
            return EXIT_BAD_INPUT;
        }
        tiles.push_back(*physical);
    }
    const auto loaded = load_topology(invocation);
    if (!loaded) {
        return loaded.error();
    }
    Output out(STDOUT_FILENO);
    Places places(invocation, loaded->get(), out);
    for (const std::uint16_t physical : tiles) {
        if (!places.tile(physical)) {
            break;
        }
    }
    return out.finish(places.status());
}

// Tiles are looked up and written while input is still arriving, so, unlike in the argument form,
// lines for earlier tiles can already be out when a bad one is found.
int where_of_standard_input(const Invocation& invocation) {
    // Comes before load_topology() so that a refusal ends the run before the topology or the tiles
    // are read.
    if (const auto refused = refuse_standard_input_twice(
            invocation, "tiles", std::string(PHYSICAL_NAME) + " arguments")) {
        return *refused;
    }
    const auto loaded = load_topology(invocation);
    if (!loaded) {
        return loaded.error();
    }
    auto file = InputFile::open(STANDARD_INPUT);
    if (!file) {
        report(invocation.message(file.error()));
        return EXIT_BAD_INPUT;
    }
    hint_at_terminal(*file,
                     invocation.message("reading physical tiles '" + std::string(PHYSICAL_NAME) +
                                        "...' from the terminal"));
    Output out(STDOUT_FILENO);
    Places places(invocation, loaded->get(), out);
    // The reader passes the tiles it reads to places, which is declared first and so outlives it.
    TileReader reader(file->name(), places);
    if (const auto failed = stream_input(
            invocation, *file, out,
            [&reader](std::string_view piece) { return reader.feed(piece); },
            [&reader] { reader.finish(); })) {
        return *failed;
    }
    // Getting no status from stream_input() does not mean the input was good: what the reader
    // found wrong is kept in the reader, and must be looked at before the normal finish.
    if (!reader.problem().empty()) {
        return stop_at_bad_input(out, invocation.message(reader.problem()));
    }
    return out.finish(places.status());
}

int run_where(const Invocation& invocation) {
    return invocation.arguments.empty() ? where_of_standard_input(invocation)
                                        : where_of_arguments(invocation);
}

constexpr std::array ARGUMENTS{Argument{
    .name = PHYSICAL_NAME,
    .description = static_text<[] {
        return "Physical tiles (0 to " + decimal_text(MAX_TILE_ARGUMENT) +
               "), in decimal or, as traces print them, in hexadecimal after 0x; with none, tiles "
               "are read from standard input";
    }>,
    .required = false,
    .repeated = true}};
constexpr std::array OPTIONS{help_option(), format_option(TEXT_OR_JSON), topology_option()};
constexpr std::array<std::string_view, 2> NOTES{
    "Standard input holds tiles separated by white space or commas; '#' starts a comment.",
    "Every tile given has its line, in the order given. A physical tile that holds no logical "
    "tile shows \"logical none\" (in JSON its \"logical\" is null; beyond the exchange's reach "
    "its row and position too), is named on standard error, and the status is 1."};
// 0x584 is 5*256 + 8*16 + 4 = 1412, so the first two examples begin with the same tile. In the
// third, the doubled backslash leaves \n for the shell's printf to turn into a line break.
constexpr std::array EXAMPLES{Example{.arguments = "1412"},
                              Example{.arguments = "0x584 0 1 2 --format json"},
                              Example{.input = "printf '0x584\\n0x585\\n'"}};

}  // namespace

constexpr Command where_command{
    .name = "where",
    .summary = static_text<[] {
        return "Find the logical tile placed on each " + std::string(PHYSICAL_NAME) +
               " tile, with its row and position.";
    }>,
    .arguments = ARGUMENTS,
    .options = OPTIONS,
    .notes = NOTES,
    .examples = EXAMPLES,
    .exit_statuses = PLANNER_STATUSES,
    .run = run_where,
};

}  // namespace zarn_exchange::tool
