// Topology::plan_many: many requests at once, each answered as
// point_to_point answers it alone; Topology::timing_many: many pairs timed,
// each as explain finds its timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "zarn_exchange/topology.hpp"

namespace zarn_exchange {
namespace {

// Plans and refusals of every kind the planner gives, among many requests
// drawn over and around the topology's tiles and the counts it accepts.
std::vector<Request> mixed_requests(std::size_t n, std::uint16_t tiles) {
    std::mt19937 random(2026);
    std::uniform_int_distribution<int> tile(0, tiles + 2);
    std::uniform_int_distribution<std::uint32_t> count(0, MAX_COUNT + 1);
    std::vector<Request> requests;
    for (std::size_t i = 0; i < n; ++i) {
        const auto sender = static_cast<std::uint16_t>(tile(random));
        // Every seventh request a tile to itself.
        const auto receiver = i % 7 == 0 ? sender : static_cast<std::uint16_t>(tile(random));
        requests.push_back({sender, receiver, count(random)});
    }
    return requests;
}

// A plan where planned, zeros and the variant's index where refused.
void expect_each_as_alone(const Topology& topology, const std::vector<Request>& requests,
                          std::span<const Plan> plans, const std::vector<std::int8_t>& errors) {
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Request& request = requests[i];
        const auto alone = topology.point_to_point(request.sender_logical, request.receiver_logical,
                                                   request.count);
        SCOPED_TRACE(::testing::Message()
                     << "request " << i << ": " << request.sender_logical << "->"
                     << request.receiver_logical << ", " << request.count);
        if (alone) {
            EXPECT_EQ(errors[i], -1);
            EXPECT_EQ(plans[i], *alone);
        } else {
            EXPECT_EQ(errors[i], static_cast<std::int8_t>(alone.error().index()));
            EXPECT_EQ(plans[i], Plan{});
        }
    }
}

// The requests given as requests and as columns, into storage whose plans
// are 8-byte aligned (written past the caches on x86-64) or are not.
void plan_both_ways(const Topology& topology, const std::vector<Request>& requests,
                    std::size_t offset) {
    std::vector<std::uint32_t> storage((requests.size() + 1) * 2 * ROW_WORDS + offset);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): plans lie in words
    const std::span plans(reinterpret_cast<Plan*>(storage.data() + offset), requests.size());
    std::vector<std::int8_t> errors(requests.size());
    const auto clear = [&] {
        std::fill(storage.begin(), storage.end(), 0xFFFFFFFF);
        std::fill(errors.begin(), errors.end(), 99);
    };

    clear();
    ASSERT_TRUE(topology.plan_many(requests, plans, errors));
    expect_each_as_alone(topology, requests, plans, errors);
    EXPECT_EQ(storage.back(), 0xFFFFFFFFU) << "nothing past the last plan is written";

    std::vector<std::uint16_t> senders;
    std::vector<std::uint16_t> receivers;
    std::vector<std::uint32_t> counts;
    for (const Request& request : requests) {
        senders.push_back(request.sender_logical);
        receivers.push_back(request.receiver_logical);
        counts.push_back(request.count);
    }
    clear();
    ASSERT_TRUE(topology.plan_many(senders, receivers, counts, plans, errors));
    expect_each_as_alone(topology, requests, plans, errors);
    EXPECT_EQ(storage.back(), 0xFFFFFFFFU) << "nothing past the last plan is written";
}

TEST(PlanMany, GivesEachRequestWhatPointToPointGives) {
    const Topology k410 = Topology::k410();
    const auto requests = mixed_requests(20'000, K410_TILES);
    plan_both_ways(k410, requests, 0);
    plan_both_ways(k410, requests, 1);  // 4-byte aligned: stored plainly
    plan_both_ways(Topology({1504, 0, 1440, 63}), mixed_requests(2'000, 4), 0);
}

TEST(PlanMany, PlansNothingWhenTheInputsOrOutputsDoNotFit) {
    const Topology k410 = Topology::k410();
    const std::vector<Request> requests{{0, 1, 53}, {1, 2, 53}, {2, 3, 53}};
    std::vector<Plan> plans(3);
    std::vector<std::int8_t> errors(3, 99);
    EXPECT_FALSE(k410.plan_many(requests, std::span(plans).first(2), errors));
    EXPECT_FALSE(k410.plan_many(requests, plans, std::span(errors).first(2)));
    const std::vector<std::uint16_t> senders{0, 1, 2};
    const std::vector<std::uint16_t> receivers{1, 2, 3};
    const std::vector<std::uint32_t> counts{53, 53, 53};
    EXPECT_FALSE(k410.plan_many(senders, std::span(receivers).first(2), counts, plans, errors));
    EXPECT_FALSE(k410.plan_many(senders, receivers, std::span(counts).first(2), plans, errors));
    EXPECT_FALSE(k410.plan_many(senders, receivers, counts, std::span(plans).first(2), errors));
    EXPECT_EQ(plans, std::vector<Plan>(3));
    EXPECT_EQ(errors, std::vector<std::int8_t>(3, 99));

    // Longer outputs are fine: only as many as there are requests are written.
    std::vector<Plan> more(4);
    std::vector<std::int8_t> more_errors(4, 99);
    EXPECT_TRUE(k410.plan_many(requests, more, more_errors));
    EXPECT_EQ(more[2], *k410.point_to_point(2, 3, 53));
    EXPECT_EQ(more_errors[3], 99);
    EXPECT_TRUE(k410.plan_many(std::span<const Request>(), {}, {}));
}

// The timing explain() finds for the pair (with a count it accepts), also
// where the start delay does not fit; zeros and the index of the refusal
// where it finds no timing.
TEST(TimingMany, GivesEachPairTheTimingExplainFinds) {
    // 1504 -> 0 is timed, but its start delay does not fit: planned never.
    for (const Topology& topology : {Topology::k410(), Topology({1504, 0, 1440, 63})}) {
        const auto pairs = mixed_requests(20'000, static_cast<std::uint16_t>(topology.size()));
        std::vector<std::uint16_t> senders;
        std::vector<std::uint16_t> receivers;
        for (const Request& pair : pairs) {
            senders.push_back(pair.sender_logical);
            receivers.push_back(pair.receiver_logical);
        }
        std::vector<Timing> timings(pairs.size(), Timing{7, 7, 7, 7, 7});
        std::vector<std::int8_t> errors(pairs.size(), 99);
        ASSERT_TRUE(topology.timing_many(senders, receivers, timings, errors));
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const PlanExplanation alone = topology.explain(senders[i], receivers[i], 53);
            SCOPED_TRACE(::testing::Message()
                         << "pair " << i << ": " << senders[i] << "->" << receivers[i]);
            if (alone.timing) {
                EXPECT_EQ(errors[i], -1);
                EXPECT_EQ(timings[i], *alone.timing);
            } else {
                EXPECT_EQ(errors[i], static_cast<std::int8_t>(alone.plan.error().index()));
                EXPECT_EQ(timings[i], Timing{});
            }
        }
    }
}

TEST(TimingMany, TimesNothingWhenTheInputsOrOutputsDoNotFit) {
    const Topology k410 = Topology::k410();
    const std::vector<std::uint16_t> senders{0, 1, 2};
    const std::vector<std::uint16_t> receivers{1, 2, 3};
    std::vector<Timing> timings(3);
    std::vector<std::int8_t> errors(3, 99);
    EXPECT_FALSE(k410.timing_many(senders, std::span(receivers).first(2), timings, errors));
    EXPECT_FALSE(k410.timing_many(senders, receivers, std::span(timings).first(2), errors));
    EXPECT_FALSE(k410.timing_many(senders, receivers, timings, std::span(errors).first(2)));
    EXPECT_EQ(timings, std::vector<Timing>(3));
    EXPECT_EQ(errors, std::vector<std::int8_t>(3, 99));
}

}  // namespace
}  // namespace zarn_exchange
