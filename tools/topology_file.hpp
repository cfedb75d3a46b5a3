// Topology files: the physical tile of logical tile 0, 1, 2, ... in order, as
// decimal numbers from 0 to 65535 separated by white space; '#' starts a
// comment that runs to the end of the line.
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

#include "tokenizer.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange::tool {

// Logical tiles are 16-bit, so a table holds at most this many entries.
inline constexpr std::size_t MAX_TOPOLOGY_TILES = 65536;

// Reads a topology file in pieces. Errors name the file, the line and what
// is wrong: `machine.txt:3:7: "12a" is not a decimal number from 0 to 65535`.
class TopologyReader {
public:
    explicit TopologyReader(std::string name) : name_(std::move(name)) {}

    // False once the input is malformed; error() then tells why.
    bool feed(std::string_view bytes);
    // The end of the input: the table, or why there is none.
    std::expected<std::vector<std::uint16_t>, std::string> finish();

private:
    friend class Tokenizer;
    bool token(const Token& token);
    bool line_end(std::uint64_t) const noexcept { return true; }

    std::string name_;
    Tokenizer tokenizer_{Comments::Anywhere};
    std::vector<std::uint16_t> table_;
    std::string error_;
};

// The topology of the file at `path` ("-" is standard input).
std::expected<Topology, std::string> load_topology_file(std::string_view path);

// The name a message gives to the topology in use: "K410" or the file.
std::string topology_label(std::string_view path);

}  // namespace zarn_exchange::tool
