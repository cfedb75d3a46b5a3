/*
 * Builds a two-way mapping between logical and physical tiles, and words the errors that refuse
 * one. from_table checks a caller's table entry by entry and passes it to the constructor, which
 * does no checking of its own and derives the inverse table from it. k410 hands the constructor a
 * table computed at compile time. The inverse covers only physical tiles below EXCHANGE_TILES, so
 * logical_beyond_reach searches the forward table instead.
 */
#include "zarn_exchange/topology.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace zarn_exchange {

std::string schedule_counts(ReceiverSchedule schedule) {
    const ReceiverScheduleRule& rule = schedule_rule(schedule);
    // Equal bounds are tested first, so a rule whose only count is MAX_COUNT reads as exact rather
    // than open-ended.
    if (rule.min_count == rule.max_count) {
        return "exactly " + std::to_string(rule.min_count) + " words";
    }
    if (rule.max_count == MAX_COUNT) {
        return std::to_string(rule.min_count) + " words and more";
    }
    return std::to_string(rule.min_count) + " to " + std::to_string(rule.max_count) + " words";
}

std::string beyond_reach_text() {
    return "beyond the exchange's reach (physical tiles 0 to " +
           std::to_string(EXCHANGE_TILES - 1) + ")";
}

std::string to_string(const TopologyError& error) {
    std::string text = "entry " + std::to_string(error.index) + ": physical tile " +
                       std::to_string(error.physical);
    switch (error.reason) {
    case TopologyError::Reason::BeyondReach: text += " is " + beyond_reach_text(); break;
    case TopologyError::Reason::Repeated:
        text += " is already the tile of entry " + std::to_string(error.first_index);
        break;
    case TopologyError::Reason::NoTiles:
        // Returns without the prefix built in text, since an empty table has no entry or physical
        // tile to name.
        return "no tiles: a table must give the physical tile of logical tile 0 at least";
    }
    return text;
}

Topology::Topology(std::vector<std::uint16_t> logical_to_physical)
    : logical_to_physical_(std::move(logical_to_physical)) {
    // An empty table keeps an empty inverse; max_element would return end(), which must not be
    // dereferenced.
    if (logical_to_physical_.empty()) {
        return;
    }
    const auto highest =
        *std::max_element(logical_to_physical_.begin(), logical_to_physical_.end());
    physical_to_logical_.assign(std::min(std::size_t{highest} + 1, std::size_t{EXCHANGE_TILES}),
                                NOT_PLACED);
    // Walking down from the last entry lets the lowest logical tile win when a physical tile
    // repeats: {5, 2, 5} gives six slots, and slot 5 is set to 2, then to 0. Tiles past the
    // inverse's end are skipped.
    for (std::size_t logical = logical_to_physical_.size(); logical-- > 0;) {
        const std::uint16_t physical = logical_to_physical_[logical];
        if (physical < physical_to_logical_.size()) {
            physical_to_logical_[physical] = static_cast<std::uint32_t>(logical);
        }
    }
}

std::optional<std::uint16_t> Topology::logical_beyond_reach(std::uint16_t physical) const noexcept {
    const auto found =
        std::find(logical_to_physical_.begin(), logical_to_physical_.end(), physical);
    if (found == logical_to_physical_.end()) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(found - logical_to_physical_.begin());
}

std::expected<Topology, TopologyError>
Topology::from_table(std::vector<std::uint16_t> logical_to_physical) {
    if (logical_to_physical.empty()) {
        return std::unexpected(TopologyError{TopologyError::Reason::NoTiles, 0, 0, 0});
    }
    constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
    std::array<std::size_t, EXCHANGE_TILES> first_entry;
    first_entry.fill(NONE);
    // Stops at the first bad entry: {3, 7, 3} returns Repeated with index 2, physical 3 and
    // first_index 0.
    for (std::size_t index = 0; index < logical_to_physical.size(); ++index) {
        const std::uint16_t physical = logical_to_physical[index];
        // Must come before the lookup below, because physical indexes first_entry, which has
        // EXCHANGE_TILES slots.
        if (!within_exchange(physical)) {
            return std::unexpected(
                TopologyError{TopologyError::Reason::BeyondReach, index, physical, index});
        }
        if (first_entry[physical] != NONE) {
            return std::unexpected(TopologyError{TopologyError::Reason::Repeated, index, physical,
                                                 first_entry[physical]});
        }
        first_entry[physical] = index;
    }
    return Topology(std::move(logical_to_physical));
}

namespace {

// The K410 layout's table, laid out by the compiler: a program pays for a
// copy, not for 1472 tiles' worth of arithmetic, the first time it asks.
constexpr std::array<std::uint16_t, K410_TILES> K410_TABLE = [] {
    std::array<std::uint16_t, K410_TILES> table{};
    for (std::uint16_t logical = 0; logical < K410_TILES; ++logical) {
        table[logical] = k410_logical_to_physical(logical);
    }
    return table;
}();

}  // namespace

Topology Topology::k410() {
    // Laid out once; each call copies the two tables.
    static const Topology layout(std::vector<std::uint16_t>(K410_TABLE.begin(), K410_TABLE.end()));
    return layout;
}

}  // namespace zarn_exchange
