// The topology file reader and loading a topology from standard input. The
// first byte chooses how the rest is cut into pieces (0: whole); the rest is
// the file, whose starting byte-order mark, if any, loading skips.
//
// Checked: the same table or the same error whole and in pieces; an accepted
// file gives exactly the numbers a plain reading of it finds, in order, each
// with its line and column; a refused one names the line and column of the
// first bad number, which exist in the input; loading it gives the topology
// of those numbers when there is one at least, every one is within the
// exchange's reach and none is given twice, else says the file has none or
// names the first entry that is not, at its place; the
// table plans as the planner does over the physical tiles taken straight
// from that reading.
#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/common.hpp"
#include "harness.hpp"
#include "pieces.hpp"
#include "read/tokenizer.hpp"
#include "read/topology_reader.hpp"
#include "zarn_exchange/plan.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_fuzz {
namespace {

namespace zx = zarn_exchange;
namespace tool = zarn_exchange::tool;

using Table = std::expected<std::vector<std::uint16_t>, std::string>;
using Place = std::pair<std::uint64_t, std::uint64_t>;  // line, column

struct Read {
    Table table;
    std::vector<Place> places;
};

Read read(std::string_view text, std::size_t piece) {
    tool::TopologyReader reader("<stdin>");
    zx::testing::feed_in_pieces(reader, text, piece);
    auto finished = reader.finish();
    if (!finished) {
        return {std::unexpected(finished.error()), {}};
    }
    Read outcome{std::move(finished->physical), {}};
    for (const auto& place : finished->places) {
        outcome.places.emplace_back(place.line, place.column);
    }
    return outcome;
}

// The file read one line at a time, without the tokenizer.
struct Expected {
    std::vector<std::uint16_t> table;
    std::vector<Place> places;
    bool refused = false;
    std::uint64_t line = 0;  // of the first bad number; 0: the file has none
    std::uint64_t column = 0;
};

Expected expect(std::string_view text) {
    Expected expected;
    const auto lines = split_lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i].substr(0, lines[i].find('#'));
        for (const std::string_view field : split_fields(line, " \t\r\v\f")) {
            std::uint64_t value = 0;
            if (expected.table.size() == tool::MAX_TOPOLOGY_TILES ||
                !is_decimal(field, 0xFFFF, value, tool::Tokenizer::MAX_TOKEN_LENGTH)) {
                expected.refused = true;
                expected.line = i + 1;
                expected.column = static_cast<std::uint64_t>(field.data() - line.data()) + 1;
                return expected;
            }
            expected.table.push_back(static_cast<std::uint16_t>(value));
            expected.places.emplace_back(
                i + 1, static_cast<std::uint64_t>(field.data() - line.data()) + 1);
        }
    }
    return expected;
}

std::string describe(const Table& table) {
    return table ? std::to_string(table->size()) + " tiles" : "error: " + table.error();
}

}  // namespace

void setup() {}

void check_input(std::string_view data) {
    if (data.empty()) {
        return;
    }
    const std::size_t piece = static_cast<unsigned char>(data[0]);
    const std::string_view input = data.substr(1);
    // The reader sees the file without the mark that reading it skips.
    const std::string_view text = without_byte_order_mark(input);

    const Read whole_read = read(text, 0);
    const Read pieces_read = read(text, piece);
    const Table& whole = whole_read.table;
    const Table& pieces = pieces_read.table;
    require(whole == pieces && whole_read.places == pieces_read.places,
            "same outcome whole and in pieces", [&] {
                return "pieces of " + std::to_string(piece) + "\n" + describe(whole) + "\n" +
                       describe(pieces);
            });

    const Expected expected = expect(text);
    require(whole.has_value() != expected.refused, "refused exactly when a number is bad", [&] {
        return describe(whole) + "\nexpected " + std::to_string(expected.table.size()) +
               " tiles, bad line " + std::to_string(expected.line);
    });
    if (whole) {
        require(*whole == expected.table && whole_read.places == expected.places,
                "the table holds the file's numbers in order, each at its place",
                [&] { return describe(whole); });
    } else {
        const std::string where = "<stdin>:" + std::to_string(expected.line) + ':' +
                                  std::to_string(expected.column) + ": ";
        require(whole.error().starts_with(where), "the error names the first bad number's place",
                [&] { return describe(whole) + "\nexpected " + where; });
    }

    std::optional<std::expected<zx::Topology, std::string>> loaded;
    const Captured run = capture(input, [&loaded] {
        loaded = tool::load_topology_file("plan", "-");
        return 0;
    });
    require(run.out.empty() && run.err.empty(), "loading writes nothing",
            [&] { return run.out + run.err; });
    const auto loaded_detail = [&] {
        return describe(whole) +
               "\nloaded: " + (*loaded ? std::to_string((*loaded)->size()) : (*loaded).error());
    };
    if (!whole) {
        require(!*loaded && (*loaded).error() == "topology: " + whole.error(),
                "loading refuses what the reader refuses", loaded_detail);
        return;
    }
    if (whole->empty()) {
        require(!*loaded && (*loaded).error().starts_with("topology: <stdin>: no tiles"),
                "loading refuses a file without numbers", loaded_detail);
        return;
    }
    // The first entry beyond the exchange's reach or given before, if any.
    std::optional<std::size_t> unsound;
    std::vector<bool> seen(zx::EXCHANGE_TILES);
    for (std::size_t i = 0; i < whole->size() && !unsound; ++i) {
        const std::uint16_t physical = (*whole)[i];
        if (physical >= zx::EXCHANGE_TILES || seen[physical]) {
            unsound = i;
        } else {
            seen[physical] = true;
        }
    }
    if (unsound) {
        const auto [line, column] = whole_read.places[*unsound];
        const std::string where = "topology: <stdin>:" + std::to_string(line) + ':' +
                                  std::to_string(column) + ": entry " + std::to_string(*unsound) +
                                  ": physical tile " + std::to_string((*whole)[*unsound]);
        require(!*loaded && (*loaded).error().starts_with(where),
                "loading names the first entry out of reach or given twice, at its place",
                [&] { return loaded_detail() + "\nexpected " + where; });
    } else {
        require(*loaded && std::ranges::equal((*loaded)->logical_to_physical(), *whole),
                "loading gives the table of a sound file", loaded_detail);
    }

    // Plans between the first, last and a middle tile, as the planner makes
    // them from the physical tiles directly.
    const zx::Topology topology(*whole);
    const std::size_t last = whole->size() - 1;
    const std::uint32_t count = 1 + static_cast<std::uint32_t>(text.size() % 100);
    for (const auto& [sender, receiver] :
         {std::pair{std::size_t{0}, last}, std::pair{last, std::size_t{0}},
          std::pair{last / 2, last}}) {
        const auto plan = topology.point_to_point(static_cast<std::uint16_t>(sender),
                                                  static_cast<std::uint16_t>(receiver), count);
        if (sender == receiver) {
            require(!plan && plan.error() == zx::ExchangeError::DuplicateTile{},
                    "same logical tile refused", [&] { return std::to_string(sender); });
            continue;
        }
        const auto direct = zx::assemble_plan((*whole)[sender], (*whole)[receiver], count);
        require(plan == direct, "a plan over the file's tiles equals one over the physical tiles",
                [&] {
                    return std::to_string((*whole)[sender]) + " -> " +
                           std::to_string((*whole)[receiver]);
                });
    }
}

}  // namespace zarn_fuzz
