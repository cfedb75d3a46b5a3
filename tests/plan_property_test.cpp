// The planner over inputs that no table lists: random topologies, random
// tiles in and out of them, and counts from the whole 32-bit range.
//
// - Over any table (entries anywhere in 0..65535, used as given), each
//   request fails with the first check it breaks, in the planner's order, or
//   gives rows of the documented shape.
// - Over tables that Topology::from_table accepts, each word of a plan means
//   what the rules say: every operand decoded and compared, unmasked, with
//   the value its rule gives; and the explanation of the request tells the
//   same story as the words.
//
// RapidCheck prints the seed and a shrunk counterexample on failure;
// RC_PARAMS="seed=N" (or the printed reproduce=...) runs the same cases again.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bulk_expectations.hpp"
#include "plan_rules.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange {
namespace testing {

// How RapidCheck shows a request in a counterexample.
std::ostream& operator<<(std::ostream& out, const PlanRequest& r) {
    return out << r.sender << "->" << r.receiver << " (" << r.count << " words)";
}

}  // namespace testing

namespace {

using testing::PlanRequest;

// Tiles where the start delay nears or passes its limits: from 1440 or 1442
// to 0 or 2 it is -1 to 3, from rows 23 and beyond it can fall below -1.
const std::vector<std::uint16_t> EDGE_TILES = {0,    1,    2,    1412, 1440, 1442,
                                               1471, 1472, 1504, 2016, 65535};

// Physical numbers: mostly on the layout, some beyond it (rows 23 to 31 and
// the unused high bits), and the edge tiles.
rc::Gen<std::uint16_t> physical_tile() {
    return rc::gen::weightedOneOf<std::uint16_t>({
        {6, rc::gen::inRange<std::uint16_t>(0, K410_TILES)},
        {3, rc::gen::arbitrary<std::uint16_t>()},
        {1, rc::gen::elementOf(EDGE_TILES)},
    });
}

// Tables of any length; some of edge tiles alone, where trailing delays and
// refused start delays are common.
rc::Gen<std::vector<std::uint16_t>> table() {
    return rc::gen::weightedOneOf<std::vector<std::uint16_t>>({
        {3, rc::gen::container<std::vector<std::uint16_t>>(physical_tile())},
        {1, rc::gen::mapcat(rc::gen::inRange<std::size_t>(0, 3000),
                            [](std::size_t length) {
                                return rc::gen::container<std::vector<std::uint16_t>>(
                                    length, physical_tile());
                            })},
        {2, rc::gen::container<std::vector<std::uint16_t>>(rc::gen::elementOf(EDGE_TILES))},
    });
}

// A logical tile: mostly one the table has, else any, or just past its end.
rc::Gen<std::uint16_t> logical_tile(std::size_t table_length) {
    const auto past_end = static_cast<std::uint16_t>(std::min<std::size_t>(table_length, 65535));
    if (table_length == 0) {
        return rc::gen::oneOf(rc::gen::arbitrary<std::uint16_t>(), rc::gen::just(past_end));
    }
    return rc::gen::weightedOneOf<std::uint16_t>({
        {8, rc::gen::inRange<std::uint16_t>(0, past_end)},
        {1, rc::gen::arbitrary<std::uint16_t>()},
        {1, rc::gen::just(past_end)},
    });
}

// Counts across the whole range, with the edges of every branch of the rows.
rc::Gen<std::uint32_t> word_count() {
    constexpr std::uint32_t MAX = std::numeric_limits<std::uint32_t>::max();
    return rc::gen::weightedOneOf<std::uint32_t>({
        {4, rc::gen::inRange<std::uint32_t>(0, 4200)},
        {2, rc::gen::inRange<std::uint32_t>(0, 8)},
        {1, rc::gen::inRange<std::uint32_t>(0, MAX)},
        {2, rc::gen::elementOf(std::vector<std::uint32_t>{0, 1, 4, 5, 6, 51, 52, 53, 64, 65, 128,
                                                          129, 4148, 4149, MAX})},
    });
}

rc::Gen<PlanRequest> request(std::size_t table_length) {
    return rc::gen::construct<PlanRequest>(logical_tile(table_length), logical_tile(table_length),
                                           word_count());
}

RC_GTEST_PROP(PlannerProperties, FirstFailingCheckOrAPlanOfTheDocumentedShape, ()) {
    const std::vector<std::uint16_t> entries = *table();
    const Topology topology(entries);
    const auto requests =
        *rc::gen::mapcat(rc::gen::inRange<std::size_t>(1, 200), [&](std::size_t n) {
            return rc::gen::container<std::vector<PlanRequest>>(n, request(entries.size()));
        });
    const auto sink = std::make_shared<testing::RecordingSink>();
    const diagnostics::ScopedSink scoped(sink);

    for (const PlanRequest& r : requests) {
        sink->events.clear();
        const auto plan = topology.point_to_point(r.sender, r.receiver, r.count);
        const auto expected_error = testing::first_failing_check(entries, r);
        if (expected_error) {
            RC_ASSERT(!plan.has_value());
            RC_ASSERT(to_string(plan.error()) == to_string(*expected_error));
            RC_ASSERT(plan.error() == *expected_error);
            RC_ASSERT(sink->events.empty());  // failed calls offer no event
            continue;
        }
        RC_ASSERT(plan.has_value());
        RC_ASSERT(testing::shape_disagreement(entries, r, *plan) == "");
        RC_ASSERT(sink->events.size() == 1U);
        RC_ASSERT(sink->events[0].sender == r.sender);
        RC_ASSERT(sink->events[0].receiver == r.receiver);
        RC_ASSERT(sink->events[0].count == r.count);
    }
}

// Every bulk kernel over any table: each request as point_to_point answers
// it, each pair as Topology::timing times it, whatever the tiles (past the
// table, beyond the exchange's reach, repeated) and the counts.
RC_GTEST_PROP(PlannerProperties, EveryBulkKernelAnswersAsPointToPoint, ()) {
    const std::vector<std::uint16_t> entries = *table();
    const Topology topology(entries);
    const auto drawn = *rc::gen::mapcat(rc::gen::inRange<std::size_t>(0, 300), [&](std::size_t n) {
        return rc::gen::container<std::vector<PlanRequest>>(n, request(entries.size()));
    });
    std::vector<Request> requests;
    std::vector<std::uint16_t> senders;
    std::vector<std::uint16_t> receivers;
    std::vector<std::uint32_t> counts;
    for (const PlanRequest& r : drawn) {
        requests.push_back({r.sender, r.receiver, r.count});
        senders.push_back(r.sender);
        receivers.push_back(r.receiver);
        counts.push_back(r.count);
    }
    const testing::AloneAnswers alone = testing::answers_alone(topology, requests);
    std::vector<Plan> plans(requests.size());
    std::vector<std::int8_t> errors(requests.size());
    std::vector<Timing> timings(requests.size());
    const auto holds = [&](const auto& planner) {
        RC_ASSERT(planner.plan_many(requests, plans, errors));
        RC_ASSERT(testing::plans_difference(requests, alone, plans, errors) == "");
        std::fill(errors.begin(), errors.end(), 99);
        RC_ASSERT(planner.plan_many(senders, receivers, counts, plans, errors));
        RC_ASSERT(testing::plans_difference(requests, alone, plans, errors) == "");
        RC_ASSERT(planner.timing_many(senders, receivers, timings, errors));
        RC_ASSERT(testing::timings_difference(topology, senders, receivers, timings, errors) == "");
    };
    for (const PlanKernel kernel : supported_kernels()) {
        holds(BulkPlanner(topology, kernel));
    }
    holds(topology);
}

// ---- What each word means ----

// Tables of distinct tiles within the exchange's reach (one tile at least),
// with the tiles of the extreme timings (rows 22 to 31, the row ends) often
// among them.
rc::Gen<std::vector<std::uint16_t>> checked_table() {
    const std::vector<std::uint16_t> edges = {0,    1,    2,    63,   1412, 1440, 1442,
                                              1471, 1472, 1504, 1988, 2016, 2047};
    return rc::gen::nonEmpty(
        rc::gen::unique<std::vector<std::uint16_t>>(rc::gen::weightedOneOf<std::uint16_t>({
            {4, rc::gen::inRange<std::uint16_t>(0, static_cast<std::uint16_t>(EXCHANGE_TILES))},
            {1, rc::gen::elementOf(edges)},
        })));
}

RC_GTEST_PROP(PlannerProperties, OverCheckedTablesEveryOperandMeetsItsRule, ()) {
    const std::vector<std::uint16_t> entries = *checked_table();
    const auto checked = Topology::from_table(entries);
    RC_ASSERT(checked.has_value());
    const Topology& topology = *checked;
    const auto requests =
        *rc::gen::mapcat(rc::gen::inRange<std::size_t>(1, 100), [&](std::size_t n) {
            return rc::gen::container<std::vector<PlanRequest>>(n, request(entries.size()));
        });
    for (const PlanRequest& r : requests) {
        const auto plan = topology.point_to_point(r.sender, r.receiver, r.count);
        if (const auto expected_error = testing::first_failing_check(entries, r)) {
            RC_ASSERT(!plan.has_value());
            RC_ASSERT(plan.error() == *expected_error);
        } else {
            RC_ASSERT(plan.has_value());
            RC_ASSERT(testing::disagreement(entries[r.sender], entries[r.receiver], r.count,
                                            *plan) == "");
        }
        RC_ASSERT(testing::explanation_disagreement(topology, entries, r, plan) == "");
    }
}

// The same comparison catches the fault that from_table keeps out: a tile
// beyond the exchange's reach is planned with its receiver phase cut to the
// 7 bits of the pic word's field.
TEST(PlanMeaning, CatchesAPhaseCutToItsFieldBeyondTheReach) {
    const Topology direct({0, 4000});
    const auto plan = direct.point_to_point(0, 1, 53);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(testing::disagreement(0, 4000, 53, *plan),
              "receiver word 3 (pic of phase + 51) holds 47, its rule gives 175");
    EXPECT_EQ(testing::disagreement(0, 2, 53, *Topology::k410().point_to_point(0, 1, 53)), "");
}

}  // namespace
}  // namespace zarn_exchange
