#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "zarn_exchange/topology.hpp"

namespace zarn_exchange {
namespace {

using E = ExchangeError;

static_assert(k410_logical_to_physical(46) == 1409);
static_assert(k410_logical_to_physical(1471) == 63);
static_assert(k410_logical_to_physical(65535) == 3810);

struct NumberingCase {
    std::uint16_t logical;
    std::uint16_t physical;
    friend std::ostream& operator<<(std::ostream& out, const NumberingCase& c) {
        return out << c.logical << " -> " << c.physical;
    }
};

class K410Numbering : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(K410Numbering, MapsLogicalToPhysical) {
    EXPECT_EQ(k410_logical_to_physical(GetParam().logical), GetParam().physical)
        << "logical " << GetParam().logical;
}

INSTANTIATE_TEST_SUITE_P(
    TellingValues, K410Numbering,
    ::testing::Values(
        // A pair shares a row, two positions apart; blocks alternate direction.
        NumberingCase{0, 0}, NumberingCase{1, 2}, NumberingCase{2, 64}, NumberingCase{3, 66},
        NumberingCase{4, 128}, NumberingCase{5, 130}, NumberingCase{6, 192},
        NumberingCase{7, 194}, NumberingCase{44, 1408}, NumberingCase{45, 1410},
        NumberingCase{46, 1409}, NumberingCase{47, 1411}, NumberingCase{90, 1},
        NumberingCase{91, 3}, NumberingCase{92, 4}, NumberingCase{93, 6},
        NumberingCase{1426, 1469}, NumberingCase{1470, 61}, NumberingCase{1471, 63},
        // Past the layout the arithmetic goes on without failing.
        NumberingCase{1472, 64}, NumberingCase{2944, 128}, NumberingCase{1517, 1474},
        NumberingCase{65459, 4255}, NumberingCase{65535, 3810}));

TEST(K410Numbering, LargestResultForAnyInputIs4255) {
    std::uint16_t largest = 0;
    for (std::uint32_t logical = 0; logical <= 0xFFFF; ++logical) {
        largest = std::max(largest, k410_logical_to_physical(static_cast<std::uint16_t>(logical)));
    }
    EXPECT_EQ(largest, 4255);
}

TEST(K410Topology, TableIsOneToOneOntoTheLayout) {
    const Topology topology = Topology::k410();
    ASSERT_EQ(topology.size(), K410_TILES);
    std::vector<std::uint16_t> sorted(topology.logical_to_physical().begin(),
                                      topology.logical_to_physical().end());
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
    friend std::ostream& operator<<(std::ostream& out, const LookupCase& c) {
        return out << "table of " << c.table.size() << ", logical " << c.logical;
    }
};

class Lookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, IsBoundedByTheTablesOwnLength) {
    const auto& [table, logical, expected] = GetParam();
    const Topology topology(table);
    EXPECT_EQ(topology.physical(logical), expected);
}

INSTANTIATE_TEST_SUITE_P(
    GivenTables, Lookup,
    ::testing::Values(
        LookupCase{{}, 0, std::unexpected(E::Tile{0})},
        LookupCase{{5}, 0, 5},
        LookupCase{{5}, 1, std::unexpected(E::Tile{1})},
        // Entries are returned as stored, duplicates and out-of-layout values included.
        LookupCase{{1440, 1440}, 1, 1440},
        LookupCase{{7, 65535}, 1, 65535},
        LookupCase{{7, 65535}, 65535, std::unexpected(E::Tile{65535})}));

TEST(K410Topology, LookupsPastTheLayoutFail) {
    const Topology topology = Topology::k410();
    EXPECT_EQ(topology.physical(1471), 63);
    EXPECT_EQ(topology.physical(1472), std::unexpected(ExchangeError(E::Tile{1472})));
    EXPECT_EQ(topology.physical(65535), std::unexpected(ExchangeError(E::Tile{65535})));
}

}  // namespace
}  // namespace zarn_exchange
