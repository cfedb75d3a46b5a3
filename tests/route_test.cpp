/*
 * Pins route_displacement, direction and time_to_mux to known values, first at compile time and
 * then with a table of tile pairs run through one parameterised test. Three sweeps follow: one
 * shows which input bits matter, one visits each ordered pair of layout tiles and checks totals,
 * extremes and symmetry, and one finds the limits over all 11-bit inputs. The last relies on the
 * first, because ignoring bit 11 and above is what lets 2048 values stand for any input. The tests
 * share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "zarn_exchange/route.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange {
namespace {

// These need the functions to stay constexpr, and a wrong value stops the build before any test
// runs.
static_assert(route_displacement(1440, 0) == -47);
static_assert(direction(1440, 0) == DIRECTION_NEGATIVE);
static_assert(time_to_mux(1440, 0) == 112);
static_assert(time_to_mux(1, 1412) == -78);

// The expected direction is 1 for a positive displacement and 2 for a negative one.
struct RouteCase {
    std::uint32_t source;
    std::uint32_t destination;
    std::int32_t displacement;
    std::uint32_t direction;
    std::int32_t mux_time;
    // GoogleTest prints the parameter of a failing case through this operator; without it the case
    // would show as raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const RouteCase& c) {
        return out << c.source << " -> " << c.destination;
    }
};

class Route : public ::testing::TestWithParam<RouteCase> {};

TEST_P(Route, GivesDisplacementDirectionAndMuxTime) {
    const auto& c = GetParam();
    EXPECT_EQ(route_displacement(c.source, c.destination), c.displacement);
    EXPECT_EQ(direction(c.source, c.destination), c.direction);
    EXPECT_EQ(time_to_mux(c.source, c.destination), c.mux_time);
}

// The pairs form a ring: each destination is the next source, and 194 leads back to 0. Steps
// inside a row give -28, steps to the next row -31, and the return from row 3 to row 0 gives -23.
INSTANTIATE_TEST_SUITE_P(
    ReportPairs, Route,
    ::testing::Values(RouteCase{0, 2, 2, 1, -28}, RouteCase{2, 64, 1, 1, -31},
                      RouteCase{64, 66, 2, 1, -28}, RouteCase{66, 128, 1, 1, -31},
                      RouteCase{128, 130, 2, 1, -28}, RouteCase{130, 192, 1, 1, -31},
                      RouteCase{192, 194, 2, 1, -28}, RouteCase{194, 0, 1, 1, -23}));

// A tile number is its row times 64 plus the low six bits, so 1440 is row 22 with 32 left over,
// and 2016 is row 31 with the same 32. 3488 is 2048 + 1440 and must therefore match the first
// case.
INSTANTIATE_TEST_SUITE_P(
    Extremes, Route,
    ::testing::Values(RouteCase{1440, 0, -47, 2, 112}, RouteCase{1442, 0, -47, 2, 112},
                      RouteCase{1412, 1, -1, 2, 20}, RouteCase{63, 1408, 1, 1, -57},
                      RouteCase{1, 1412, 1, 1, -78},
        // A tile with itself.
                      RouteCase{0, 0, 1, 1, -29}, RouteCase{2, 2, 2, 1, -28},
        // Rows past the layout's 23, up to the extremes for any input.
                      RouteCase{1504, 0, -47, 2, 114}, RouteCase{1504, 2, -46, 2, 113},
                      RouteCase{2016, 0, -47, 2, 130}, RouteCase{1, 1988, 1, 1, -96},
        // Bit 11 and above are ignored.
                      RouteCase{2048, 0, 1, 1, -29}, RouteCase{3488, 0, -47, 2, 112},
                      RouteCase{0xFFFFF800, 0, 1, 1, -29}));

TEST(Route, OnlyBits0To10MatterAndTheDisplacementReadsBits0To5) {
    // The steps 7 and 5 are odd, so both loops still pass through all 64 values of the low six
    // bits and each combination of them, with far fewer pairs than a full sweep.
    for (std::uint32_t source = 0; source < 2048; source += 7) {
        for (std::uint32_t destination = 0; destination < 2048; destination += 5) {
            // Bits 0 to 10 of this constant are zero and bit 11 is set, so OR-ing it in changes
            // nothing but the bits that should be ignored.
            const std::uint32_t high = 0xABCDE800;
            ASSERT_EQ(time_to_mux(source | high, destination | high),
                      time_to_mux(source, destination));
            ASSERT_EQ(route_displacement(source, destination),
                      route_displacement(source & 0x3F, destination & 0x3F));
        }
    }
}

// Every ordered pair of layout tiles, the tile with itself included.
TEST(RouteOverTheLayout, ValuesSpanTheirStatedRanges) {
    // A map keeps its keys in ascending order, which lets the keys be compared directly with the
    // ascending list built below.
    std::map<std::int32_t, std::uint64_t> displacements;
    std::uint64_t positive = 0;
    std::uint64_t negative = 0;
    std::int32_t lowest = 0;
    std::int32_t highest = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> at_highest;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> at_lowest;
    for (std::uint32_t source = 0; source < K410_TILES; ++source) {
        for (std::uint32_t destination = 0; destination < K410_TILES; ++destination) {
            const std::int32_t displacement = route_displacement(source, destination);
            ++displacements[displacement];
            const std::uint32_t code = direction(source, destination);
            // The line below counts anything other than 1 as negative, so other codes have to stop
            // the test here.
            ASSERT_TRUE(code == 1 || code == 2);
            (code == 1 ? positive : negative) += 1;
            EXPECT_EQ(code == 1, displacement > 0);

            const std::int32_t mux_time = time_to_mux(source, destination);
            // The empty list makes the first pair set the extreme, so the starting 0 never takes
            // part. A new extreme clears the list, and ties are then added in visiting order.
            if (mux_time > highest || at_highest.empty()) {
                at_highest.clear();
                highest = mux_time;
            }
            if (mux_time == highest) {
                at_highest.emplace_back(source, destination);
            }
            if (mux_time < lowest || at_lowest.empty()) {
                at_lowest.clear();
                lowest = mux_time;
            }
            if (mux_time == lowest) {
                at_lowest.emplace_back(source, destination);
            }
            if (source == destination) {
                EXPECT_TRUE(mux_time == -29 || mux_time == -28) << source;
            }
        }
    }

    // The two totals are equal and add up to 2166784, which is 1472 x 1472: one count for each
    // ordered pair of the 23 rows of 64 tiles.
    EXPECT_EQ(positive, 1083392U);
    EXPECT_EQ(negative, 1083392U);

    std::vector<std::int32_t> expected_values;
    for (std::int32_t value = K410_MIN_DISPLACEMENT; value <= K410_MAX_DISPLACEMENT; ++value) {
        // No multiple of 3 may occur as a displacement, 0 included. The list starts -47, -46, -44,
        // -43.
        if (value % 3 != 0) {
            expected_values.push_back(value);
        }
    }
    std::vector<std::int32_t> seen_values;
    for (const auto& [value, count] : displacements) {
        seen_values.push_back(value);
        // Looking up a missing mirror value inserts it with count 0, which fails the comparison.
        // Inserting into a map leaves the running iteration valid.
        EXPECT_EQ(count, displacements[-value]) << "symmetric about 0 at " << value;
    }
    EXPECT_EQ(seen_values, expected_values);

    EXPECT_EQ(highest, K410_MAX_MUX_TIME);
    // Sources are visited in ascending order, so 1440 must come before 1442.
    EXPECT_EQ(at_highest,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1440, 0}, {1442, 0}}));
    EXPECT_EQ(lowest, K410_MIN_MUX_TIME);
    EXPECT_EQ(at_lowest.size(), 14U);
    EXPECT_NE(std::find(at_lowest.begin(), at_lowest.end(),
                        std::pair<std::uint32_t, std::uint32_t>{1, 1412}),
              at_lowest.end());
    // The lowest time needs the longest way up the layout, from row 0 to row 22; 1412 / 64 is 22.
    for (const auto& [source, destination] : at_lowest) {
        EXPECT_EQ(source / TILES_PER_ROW, 0U);
        EXPECT_EQ(destination / TILES_PER_ROW, 22U);
    }
}

TEST(RouteOverAnyInput, MuxTimeStaysWithinMinus96To130) {
    std::int32_t lowest = 0;
    std::int32_t highest = 0;
    // The cases 1 to 1988 and 2016 to 0 above reach these two limits.
    for (std::uint32_t source = 0; source < 2048; ++source) {
        for (std::uint32_t destination = 0; destination < 2048; ++destination) {
            const std::int32_t mux_time = time_to_mux(source, destination);
            lowest = std::min(lowest, mux_time);
            highest = std::max(highest, mux_time);
        }
    }
    EXPECT_EQ(lowest, -96);
    EXPECT_EQ(highest, 130);
}

}  // namespace
}  // namespace zarn_exchange
