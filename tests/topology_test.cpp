/*
 * Checks the tile numbering of the exchange: the arithmetic that turns a logical tile into a
 * physical one, the table built from it, and the lookups in both directions. Most checks are
 * parameterised: a small case struct holds input and expected result, a fixture carries it, and
 * one body runs for each listed case. Plain tests then sweep whole ranges or compare the built-in
 * K410 table with the arithmetic. Tables reach a Topology either directly through its constructor,
 * which takes repeats and far-off tiles, or through from_table, which refuses them with a
 * TopologyError. No state is shared between tests.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn_exchange/topology.hpp"

namespace zarn_exchange {
namespace {

using E = ExchangeError;

// Evaluated while compiling, so the function has to stay constexpr and a wrong result here stops
// the build before any test runs.
static_assert(k410_logical_to_physical(46) == 1409);
static_assert(k410_logical_to_physical(1471) == 63);
static_assert(k410_logical_to_physical(65535) == 3810);

struct NumberingCase {
    std::uint16_t logical;
    std::uint16_t physical;
    // GoogleTest finds this through the argument's type and uses it to print the parameter of a
    // failing case; without it the report would show raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const NumberingCase& c) {
        return out << c.logical << " -> " << c.physical;
    }
};

class K410Numbering : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(K410Numbering, MapsLogicalToPhysical) {
    EXPECT_EQ(k410_logical_to_physical(GetParam().logical), GetParam().physical)
        << "logical " << GetParam().logical;
}

// The expected values follow blocks of 92 logical tiles. The first 46 go up 23 rows, 64 apart, and
// the next 46 come back down one position over; each new block starts 4 further on. Logical 1426
// is 15 * 92 + 46, so it starts the way back in block 15: 15 * 4 + 22 * 64 + 1 = 1469.
INSTANTIATE_TEST_SUITE_P(
    TellingValues, K410Numbering,
    ::testing::Values(
        // A pair shares a row, two positions apart; blocks alternate direction.
        NumberingCase{0, 0}, NumberingCase{1, 2}, NumberingCase{2, 64}, NumberingCase{3, 66},
        NumberingCase{4, 128}, NumberingCase{5, 130}, NumberingCase{6, 192}, NumberingCase{7, 194},
        NumberingCase{44, 1408}, NumberingCase{45, 1410}, NumberingCase{46, 1409},
        NumberingCase{47, 1411}, NumberingCase{90, 1}, NumberingCase{91, 3}, NumberingCase{92, 4},
        NumberingCase{93, 6}, NumberingCase{1426, 1469}, NumberingCase{1470, 61},
        NumberingCase{1471, 63},
        // Past the layout the arithmetic goes on without failing.
        NumberingCase{1472, 64}, NumberingCase{2944, 128}, NumberingCase{1517, 1474},
        NumberingCase{65459, 4255}, NumberingCase{65535, 3810}));

// A plain test can share the fixture's name because the parameterised suite is registered with its
// prefix, as TellingValues/K410Numbering.
TEST(K410Numbering, LargestResultForAnyInputIs4255) {
    std::uint16_t largest = 0;
    // The counter is wider than the argument on purpose: a 16-bit one would wrap from 65535 to 0
    // and never end the loop.
    for (std::uint32_t logical = 0; logical <= 0xFFFF; ++logical) {
        largest = std::max(largest, k410_logical_to_physical(static_cast<std::uint16_t>(logical)));
    }
    // Reached at logical 65459, which is 711 * 92 + 47: 711 * 4 + 1411 = 4255. The next block is
    // cut off by the 16-bit limit at its tile 31, so it gets no higher than 3810.
    EXPECT_EQ(largest, 4255);
}

TEST(K410Topology, TableIsOneToOneOntoTheLayout) {
    const Topology topology = Topology::k410();
    // Must stop the test on failure, since the loop below indexes the sorted copy up to
    // K410_TILES.
    ASSERT_EQ(topology.size(), K410_TILES);
    std::vector<std::uint16_t> sorted(topology.logical_to_physical().begin(),
                                      topology.logical_to_physical().end());
    // Once sorted, a table that uses each physical tile exactly once reads 0, 1, 2 and so on, so a
    // gap or a repeat shows up as the first mismatch.
    std::sort(sorted.begin(), sorted.end());
    for (std::uint16_t physical = 0; physical < K410_TILES; ++physical) {
        ASSERT_EQ(sorted[physical], physical);
    }
    for (std::uint16_t logical = 0; logical < K410_TILES; ++logical) {
        ASSERT_EQ(topology.physical(logical), k410_logical_to_physical(logical));
    }
}

struct LookupCase {
    std::vector<std::uint16_t> table;
    std::uint16_t logical;
    std::expected<std::uint16_t, ExchangeError> expected;
    // Prints the table's length and not its entries, so two cases with equal length and logical
    // tile read the same in a report.
    friend std::ostream& operator<<(std::ostream& out, const LookupCase& c) {
        return out << "table of " << c.table.size() << ", logical " << c.logical;
    }
};

class Lookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, IsBoundedByTheTablesOwnLength) {
    const auto& [table, logical, expected] = GetParam();
    // Built without from_table, so the bound under test depends on the table's length alone and
    // not on what its entries hold.
    const Topology topology(table);
    EXPECT_EQ(topology.physical(logical), expected);
}

INSTANTIATE_TEST_SUITE_P(
    GivenTables, Lookup,
    ::testing::Values(
        LookupCase{{}, 0, std::unexpected(E::Tile{0})}, LookupCase{{5}, 0, 5},
        LookupCase{{5}, 1, std::unexpected(E::Tile{1})},
        // Entries are returned as stored, duplicates and out-of-layout values included.
        LookupCase{{1440, 1440}, 1, 1440}, LookupCase{{7, 65535}, 1, 65535},
        LookupCase{{7, 65535}, 65535, std::unexpected(E::Tile{65535})}));

TEST(K410Topology, LookupsPastTheLayoutFail) {
    const Topology topology = Topology::k410();
    EXPECT_EQ(topology.physical(1471), 63);
    // The error carries the logical tile that was asked for, and the comparison covers that number
    // as well as the kind of error.
    EXPECT_EQ(topology.physical(1472), std::unexpected(ExchangeError(E::Tile{1472})));
    EXPECT_EQ(topology.physical(65535), std::unexpected(ExchangeError(E::Tile{65535})));
}

struct CheckedTableCase {
    // Becomes part of the GoogleTest test name through the generator at the end of the
    // instantiation, so it must be unique and hold just letters, digits and underscores.
    std::string name;
    std::vector<std::uint16_t> table;
    std::optional<TopologyError> refusal;  // none: accepted
    friend std::ostream& operator<<(std::ostream& out, const CheckedTableCase& c) {
        return out << c.name;
    }
};

class CheckedTables : public ::testing::TestWithParam<CheckedTableCase> {};

TEST_P(CheckedTables, AcceptOnlyTilesWithinReachEachOnce) {
    const auto& [name, table, refusal] = GetParam();
    const auto topology = Topology::from_table(table);
    if (refusal) {
        // Has to come before error() is read, because a result that holds a Topology has no error
        // to give.
        ASSERT_FALSE(topology.has_value()) << name;
        EXPECT_EQ(topology.error(), *refusal) << to_string(topology.error());
        return;
    }
    // The streamed message is evaluated only when the assertion fails, so error() is not touched
    // on an accepted table.
    ASSERT_TRUE(topology.has_value()) << to_string(topology.error());
    EXPECT_EQ(*topology, Topology(table));  // the same table, used as given
}

using Reason = TopologyError::Reason;

// After the reason, an expected error lists the refused entry, its physical tile, and the earlier
// entry holding that tile; for BeyondReach the last number is the entry's own index. Checking
// stops at the first bad entry in table order: {3, 3, 4000} is refused for the repeat at entry 1,
// {3, 4000, 3} for the 4000 there.
INSTANTIATE_TEST_SUITE_P(
    Edges, CheckedTables,
    ::testing::Values(
        CheckedTableCase{"empty", {}, TopologyError{Reason::NoTiles, 0, 0, 0}},
        CheckedTableCase{"one_tile", {1440}, std::nullopt},
        CheckedTableCase{"last_tile_within_reach", {2047, 0}, std::nullopt},
        CheckedTableCase{
            "first_tile_beyond_reach", {0, 2048}, TopologyError{Reason::BeyondReach, 1, 2048, 1}},
        CheckedTableCase{
            "largest_number", {65535}, TopologyError{Reason::BeyondReach, 0, 65535, 0}},
        CheckedTableCase{
            "beyond_reach_before_a_repeat", {3, 3, 4000}, TopologyError{Reason::Repeated, 1, 3, 0}},
        CheckedTableCase{"repeat_before_beyond_reach",
                         {3, 4000, 3},
                         TopologyError{Reason::BeyondReach, 1, 4000, 1}},
        CheckedTableCase{
            "two_logical_tiles_on_one", {1440, 1440}, TopologyError{Reason::Repeated, 1, 1440, 0}},
        CheckedTableCase{"repeat_at_the_far_end",
                         [] {
                             // Filled in descending order, so entry 0 holds 2047 and entry 2047
                             // holds 0. The extra 0 lands at entry 2048 and clashes with entry
                             // 2047, the furthest index a table without repeats can reach.
                             std::vector<std::uint16_t> table(EXCHANGE_TILES);
                             for (std::uint16_t i = 0; i < EXCHANGE_TILES; ++i) {
                                 table[i] = static_cast<std::uint16_t>(EXCHANGE_TILES - 1 - i);
                             }
                             table.push_back(0);  // every tile placed, then one again
                             return table;
                         }(),
                         TopologyError{Reason::Repeated, 2048, 0, 2047}}),
    [](const auto& case_info) { return case_info.param.name; });

TEST(CheckedTables, K410IsAccepted) {
    const Topology k410 = Topology::k410();
    const std::vector<std::uint16_t> table(k410.logical_to_physical().begin(),
                                           k410.logical_to_physical().end());
    // A refused table would compare unequal to any Topology, so this one check covers both
    // acceptance and unchanged contents.
    EXPECT_EQ(Topology::from_table(table), k410);
}

TEST(CheckedTables, ErrorsReadAsOneLine) {
    EXPECT_EQ(
        to_string(TopologyError{Reason::BeyondReach, 1, 4000, 1}),
        "entry 1: physical tile 4000 is beyond the exchange's reach (physical tiles 0 to 2047)");
    EXPECT_EQ(to_string(TopologyError{Reason::Repeated, 2, 0, 0}),
              "entry 2: physical tile 0 is already the tile of entry 0");
    EXPECT_EQ(to_string(TopologyError{Reason::NoTiles, 0, 0, 0}),
              "no tiles: a table must give the physical tile of logical tile 0 at least");
}

struct InverseCase {
    std::vector<std::uint16_t> table;
    std::uint16_t physical;
    // Empty when no entry of the table holds the physical tile.
    std::optional<std::uint16_t> logical;
    friend std::ostream& operator<<(std::ostream& out, const InverseCase& c) {
        return out << "table of " << c.table.size() << ", physical " << c.physical;
    }
};

class LogicalLookup : public ::testing::TestWithParam<InverseCase> {};

TEST_P(LogicalLookup, GivesTheFirstLogicalTilePlacedThere) {
    const auto& [table, physical, logical] = GetParam();
    EXPECT_EQ(Topology(table).logical(physical), logical);
}

// The pairs around 2047 and 2048 put one tile on each side of the reach limit, in an order where
// the larger comes first, so an answer has to follow the table position and not the tile's size.
INSTANTIATE_TEST_SUITE_P(
    GivenTables, LogicalLookup,
    ::testing::Values(InverseCase{{}, 0, std::nullopt}, InverseCase{{5, 9}, 9, 1},
                      InverseCase{{5, 9}, 7, std::nullopt},  // between placed tiles
                      InverseCase{{5, 9}, 10, std::nullopt},  // past the highest
                      InverseCase{{1440, 7, 1440}, 1440, 0},  // the first of a repeat
                      InverseCase{{7, 65535}, 65535, 1},
                      // Tiles past the exchange's reach are looked up apart
                      // from those within it.
                      InverseCase{{4000, 7, 4000}, 4000, 0}, InverseCase{{5, 4000}, 5, 0},
                      InverseCase{{5, 4000}, 3000, std::nullopt},
                      InverseCase{{5, 4000}, 2047, std::nullopt},
                      InverseCase{{2048, 2047}, 2048, 0}, InverseCase{{2048, 2047}, 2047, 1}));

TEST(LogicalLookup, InvertsK410AndLogical65535IsFound) {
    const Topology k410 = Topology::k410();
    for (std::uint16_t logical = 0; logical < K410_TILES; ++logical) {
        ASSERT_EQ(k410.logical(k410_logical_to_physical(logical)), logical);
    }
    // Starts just past the layout and runs to the top of the 16-bit range, again with a wider
    // counter so that the loop can end.
    for (std::uint32_t physical = K410_TILES; physical <= 0xFFFF; ++physical) {
        ASSERT_EQ(k410.logical(static_cast<std::uint16_t>(physical)), std::nullopt);
    }
    // The highest logical tile a 16-bit table can hold.
    std::vector<std::uint16_t> table(65536);
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<std::uint16_t>(65535 - i);
    }
    // Entry 65535 holds 65535 - 65535 = 0. Its index is a real answer here, so 65535 cannot double
    // as a marker for "not found".
    EXPECT_EQ(Topology(table).logical(0), 65535);
}

}  // namespace
}  // namespace zarn_exchange
