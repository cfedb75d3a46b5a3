// Topology files: the physical tile of logical tile 0, 1, 2, ... in order, as
// decimal numbers separated by white space; '#' starts a comment that runs to
// the end of the line. The table must be one that Topology::from_table
// accepts: every tile within the exchange's reach, none given twice.
//
//   # a two-tile machine
//   1440 0
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "read/tokenizer.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange::tool {

// Logical tiles are 16-bit, so a table holds at most this many entries.
inline constexpr std::size_t MAX_TOPOLOGY_TILES = 65536;

// The entries of a file in order, and where each stands in it.
struct TopologyTable {
    struct Place {
        std::uint64_t line;
        std::uint64_t column;
    };
    std::vector<std::uint16_t> physical;
    std::vector<Place> places;
};

// Reads a topology file in pieces. Errors name the file, the line and what
// is wrong: `machine.txt:3:7: "12a" is not a decimal number from 0 to 65535`.
class TopologyReader {
public:
    explicit TopologyReader(std::string name) : name_(std::move(name)) {}

    // False once the input is malformed: finish() then tells why.
    bool feed(std::string_view bytes);
    // The end of the input: the entries (none, for a file of comments), or
    // why the input is malformed.
    std::expected<TopologyTable, std::string> finish();
    // The end of the input: the topology of its entries, or why there is
    // none (finish(), then checked_topology()).
    std::expected<Topology, std::string> finish_topology();

private:
    friend class Tokenizer;
    bool token(const Token& token);

    std::string name_;
    Tokenizer tokenizer_;
    TopologyTable table_;
    std::string error_;
};

// The topology of a file's entries, or why the library refuses them, at the
// entry's place: `machine.txt:1:6: entry 1: physical tile 4000 is beyond ...`.
std::expected<Topology, std::string> checked_topology(std::string_view name, TopologyTable table);

// A problem with a topology file as every message names it:
// "topology: machine.txt:3:7: ...".
[[nodiscard]] std::string topology_problem(std::string_view problem);

}  // namespace zarn_exchange::tool
