// Every ordered pair of K410 tiles at the counts where the rows change
// shape: the planner's rows check as exactly the request's plan, read back
// as its values, and are identified with the pair among them. Slow (2.2
// million pairs a count), so it runs with the slow tests.
#include <gtest/gtest.h>

#include <cstdint>

#include "pair_listing.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange {
namespace {

class EveryPair : public ::testing::TestWithParam<std::uint32_t> {
protected:
    static inline const Topology topology = Topology::k410();
};

TEST_P(EveryPair, ChecksAndReadsAsItsOwnPlan) {
    const std::uint32_t count = GetParam();
    for (std::uint16_t s = 0; s < K410_TILES; ++s) {
        for (std::uint16_t r = 0; r < K410_TILES; ++r) {
            if (s == r) {
                continue;
            }
            const PlanExplanation explanation = topology.explain(s, r, count);
            const Plan& plan = *explanation.plan;
            ASSERT_TRUE(topology.check({s, r, count}, plan).matches()) << s << "->" << r;
            const PlanReading reading = read_plan(plan);
            ASSERT_TRUE(reading.well_formed()) << s << "->" << r;
            ASSERT_EQ(reading.count, count);
            ASSERT_EQ(reading.sender_delay, explanation.timing->sender_delay);
            ASSERT_EQ(reading.direction, explanation.timing->direction);
            ASSERT_EQ(reading.receiver_phase, explanation.timing->receiver_phase);
        }
    }
}

TEST_P(EveryPair, IsListedOnceByTheIdentificationOfItsPlan) {
    static const PairIndex index(topology);
    testing::expect_identify_lists_every_pair_once(topology, index, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Counts, EveryPair,
                         ::testing::Values(1U, 3U, 5U, 6U, 51U, 52U, 53U, 64U, 65U, 129U, 4148U));

}  // namespace
}  // namespace zarn_exchange
