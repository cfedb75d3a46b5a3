/*
 * Turns the text of a topology file into a checked Topology. The tokenizer splits the bytes given
 * to feed() and hands tokens to token(), which appends each number and its position to two
 * parallel vectors. The first problem is kept in error_, which stops further feeding and is what
 * finish() returns. checked_topology() then builds the Topology and uses the saved positions to
 * turn an entry's index back into a line and column.
 */
#include "read/topology_reader.hpp"

#include "read/numbers.hpp"
#include "text/wording.hpp"

namespace zarn_exchange::tool {

bool TopologyReader::feed(std::string_view bytes) {
    return error_.empty() && tokenizer_.feed(bytes, *this);
}

bool TopologyReader::token(const Token& token) {
    const auto where = [&] { return input_place(name_, token.line, token.column) + ": "; };
    // Tested before parsing, so entry 65536 is still accepted and one more token is refused,
    // number or not.
    if (table_.physical.size() == MAX_TOPOLOGY_TILES) {
        error_ = where() + "more than " + std::to_string(MAX_TOPOLOGY_TILES) +
                 " tiles: logical tiles are numbered 0 to 65535";
        return false;
    }
    const auto physical = parse_decimal_token(token, MAX_TILE_ARGUMENT);
    if (!physical) {
        error_ = where() + describe_number_problem("", token.text, token.cut, physical.error(),
                                                   MAX_TILE_ARGUMENT);
        return false;
    }
    table_.physical.push_back(static_cast<std::uint16_t>(*physical));
    table_.places.push_back({token.line, token.column});
    return true;
}

std::expected<TopologyTable, std::string> TopologyReader::finish() {
    if (error_.empty()) {
        tokenizer_.finish(*this);
    }
    // Tested again because ending the input can still deliver a last token, and token() may refuse
    // it.
    if (!error_.empty()) {
        return std::unexpected(error_);
    }
    // Moves the entries out, so finish() is to be called once per reader.
    return std::move(table_);
}

std::expected<Topology, std::string> TopologyReader::finish_topology() {
    auto table = finish();
    if (!table) {
        return std::unexpected(std::move(table.error()));
    }
    return checked_topology(name_, std::move(*table));
}

std::string topology_problem(std::string_view problem) {
    std::string message = "topology: ";
    message += problem;
    return message;
}

std::expected<Topology, std::string> checked_topology(std::string_view name, TopologyTable table) {
    const std::vector<TopologyTable::Place> places = std::move(table.places);
    auto topology = Topology::from_table(std::move(table.physical));
    if (topology) {
        return std::move(*topology);
    }
    const TopologyError& error = topology.error();
    // Must come before at() is used: with no entries, places is empty and no index is valid.
    if (error.reason == TopologyError::Reason::NoTiles) {
        // No entry to point at; the table is the file.
        return std::unexpected(std::string(name) +
                               ": no tiles: the file must give the physical tile of logical tile 0 "
                               "at least");
    }
    const auto at = [&](std::size_t index) {
        return input_place({}, places[index].line, places[index].column);
    };
    std::string message = std::string(name) + ':' + at(error.index) + ": " + to_string(error);
    // For the line "5 7 5", with index 2 and first_index 0, the message points at 1:5 and ends
    // with "(at 1:1)".
    if (error.reason == TopologyError::Reason::Repeated) {
        message += " (at " + at(error.first_index) + ")";
    }
    return std::unexpected(message);
}

}  // namespace zarn_exchange::tool
