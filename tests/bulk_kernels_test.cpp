// Every bulk kernel this machine runs, forced through a BulkPlanner, and
// Topology's own plan_many and timing_many: each request answered as
// point_to_point answers it alone, word for word and refusal for refusal;
// each pair timed as Topology::timing times it; the same DEBUG events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "bulk_expectations.hpp"
#include "plan_rules.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange {
namespace {

using testing::AloneAnswers;
using testing::answers_alone;
using testing::plans_difference;
using testing::timings_difference;

// Logical tile t on physical tile t, for every tile in the exchange's reach.
Topology whole_reach() {
    std::vector<std::uint16_t> table(EXCHANGE_TILES);
    for (std::size_t tile = 0; tile < table.size(); ++tile) {
        table[tile] = static_cast<std::uint16_t>(tile);
    }
    return Topology(std::move(table));
}

// The counts where a rule of the rows changes, and those either side: each
// receiver schedule's ends, the first packet's end, where the send-off
// word's count leaves its low field, the counts a trailing delay is written
// for, and counts a signed comparison would take for negative.
std::vector<std::uint32_t> rule_counts() {
    std::set<std::uint32_t> counts;
    const auto around = [&](std::uint32_t count) {
        for (const std::uint32_t near : {count - 1, count, count + 1}) {
            counts.insert(near);
        }
    };
    for (const ReceiverScheduleRule& schedule : RECEIVER_SCHEDULES) {
        around(schedule.min_count);
        around(schedule.max_count);
    }
    around(MAX_PACKET_WORDS);
    around(MAX_PACKET_WORDS + 2);
    const std::uint32_t low_field = 1U << SEND_OFF_LAYOUT.operands[0].fields[0].width;
    around(MAX_PACKET_WORDS + low_field + 1);
    for (std::uint32_t count = MIN_COUNT; count <= TRAILING_DELAY_BASE + 2; ++count) {
        counts.insert(count);
    }
    for (const std::uint32_t high : {0x7FFFFFFFU, 0x80000000U, 0xFFFFFFFFU}) {
        counts.insert(high);
    }
    return {counts.begin(), counts.end()};
}

TEST(BulkKernels, RuleCountsReachEveryBranch) {
    const std::vector<std::uint32_t> counts = rule_counts();
    for (const std::uint32_t count : {0U,  1U,  4U,  5U,  6U,   50U,  51U,  52U,   53U,   54U,
                                      63U, 64U, 65U, 66U, 128U, 129U, 130U, 4147U, 4148U, 4149U}) {
        EXPECT_TRUE(std::binary_search(counts.begin(), counts.end(), count)) << count;
    }
}

// Plans `requests` with `kernel`, as requests and as columns, and gives the
// first difference from point_to_point's answers.
std::string kernel_difference(const Topology& topology, PlanKernel kernel,
                              std::span<const Request> requests, const AloneAnswers& alone) {
    const BulkPlanner planner(topology, kernel);
    std::vector<Plan> plans(requests.size());
    std::vector<std::int8_t> errors(requests.size(), 99);
    if (!planner.plan_many(requests, plans, errors)) {
        return "plan_many refused the batch";
    }
    if (std::string found = plans_difference(requests, alone, plans, errors); !found.empty()) {
        return "as requests: " + found;
    }
    std::vector<std::uint16_t> senders;
    std::vector<std::uint16_t> receivers;
    std::vector<std::uint32_t> counts;
    for (const Request& request : requests) {
        senders.push_back(request.sender_logical);
        receivers.push_back(request.receiver_logical);
        counts.push_back(request.count);
    }
    std::fill(plans.begin(), plans.end(), Plan{{7}, {7}});
    if (!planner.plan_many(senders, receivers, counts, plans, errors)) {
        return "plan_many refused the columns";
    }
    if (std::string found = plans_difference(requests, alone, plans, errors); !found.empty()) {
        return "as columns: " + found;
    }
    return "";
}

// A planner keeps a reference to its topology: none is made from a
// temporary one.
static_assert(std::is_constructible_v<BulkPlanner, const Topology&> &&
              !std::is_constructible_v<BulkPlanner, Topology&&> &&
              !std::is_constructible_v<BulkPlanner, Topology&&, PlanKernel>);

TEST(BulkKernels, TheMachineRunsPortableFirstAndTheDefaultLast) {
    const std::span<const PlanKernel> supported = supported_kernels();
    ASSERT_FALSE(supported.empty());
    EXPECT_EQ(supported.front(), PlanKernel::Portable);
    EXPECT_EQ(supported.back(), default_kernel());
    std::set<std::string_view> names;
    const Topology k410 = Topology::k410();
    for (const PlanKernel kernel : PLAN_KERNELS) {
        EXPECT_TRUE(names.insert(kernel_name(kernel)).second) << kernel_name(kernel);
        const bool listed = std::find(supported.begin(), supported.end(), kernel) !=
                            supported.end();
        EXPECT_EQ(kernel_supported(kernel), listed) << kernel_name(kernel);
        // A kernel the machine cannot run is not forced: the planner says so.
        const BulkPlanner planner(k410, kernel);
        EXPECT_EQ(planner.kernel(), listed ? kernel : PlanKernel::Portable);
        EXPECT_EQ(planner.kernel_name(), kernel_name(planner.kernel()));
    }
    EXPECT_EQ(BulkPlanner(k410).kernel(), default_kernel());
}

#if defined(__x86_64__) && defined(__GNUC__)
// The library asks the processor and its system itself, once; the
// compiler's own check, which reads the same bits, must agree.
TEST(BulkKernels, Avx2IsRunWhereTheCompilersCheckSaysSo) {
    EXPECT_EQ(kernel_supported(PlanKernel::Avx2), __builtin_cpu_supports("avx2") != 0);
}
#endif

// The senders whose every pair the tests below compare: all of them, but
// under a sanitizer, some thirty times slower, every 31st and the last: what
// it looks for, a fault of memory, any sender's batch shows, and the other
// builds compare every pair.
std::vector<std::uint32_t> senders_compared() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr std::uint32_t STRIDE = 31;
#else
    constexpr std::uint32_t STRIDE = 1;
#endif
    std::vector<std::uint32_t> senders;
    for (std::uint32_t sender = 0; sender < EXCHANGE_TILES; sender += STRIDE) {
        senders.push_back(sender);
    }
    if (senders.back() != EXCHANGE_TILES - 1) {
        senders.push_back(EXCHANGE_TILES - 1);
    }
    return senders;
}

// Every ordered pair of tiles in the exchange's reach, the same tile twice
// among them, at every count where a rule changes: one sender's pairs a
// batch.
TEST(BulkKernels, EveryPairInReachAtTheCountsWhereRulesChange) {
    const Topology reach = whole_reach();
    const std::vector<std::uint32_t> counts = rule_counts();
    std::vector<Request> requests(EXCHANGE_TILES);
    for (const std::uint32_t count : counts) {
        for (const std::uint32_t sender : senders_compared()) {
            for (std::uint32_t receiver = 0; receiver < EXCHANGE_TILES; ++receiver) {
                requests[receiver] = {static_cast<std::uint16_t>(sender),
                                      static_cast<std::uint16_t>(receiver), count};
            }
            const AloneAnswers alone = answers_alone(reach, requests);
            for (const PlanKernel kernel : supported_kernels()) {
                const std::string found = kernel_difference(reach, kernel, requests, alone);
                ASSERT_EQ(found, "") << kernel_name(kernel) << ", count " << count;
            }
        }
    }
}

TEST(BulkKernels, EveryPairInReachTimed) {
    const Topology reach = whole_reach();
    std::vector<std::uint16_t> senders(EXCHANGE_TILES);
    std::vector<std::uint16_t> receivers(EXCHANGE_TILES);
    std::vector<Timing> timings(EXCHANGE_TILES);
    std::vector<std::int8_t> errors(EXCHANGE_TILES);
    for (const std::uint32_t sender : senders_compared()) {
        for (std::uint32_t receiver = 0; receiver < EXCHANGE_TILES; ++receiver) {
            senders[receiver] = static_cast<std::uint16_t>(sender);
            receivers[receiver] = static_cast<std::uint16_t>(receiver);
        }
        for (const PlanKernel kernel : supported_kernels()) {
            ASSERT_TRUE(
                BulkPlanner(reach, kernel).timing_many(senders, receivers, timings, errors));
            ASSERT_EQ(timings_difference(reach, senders, receivers, timings, errors), "")
                << kernel_name(kernel);
        }
        ASSERT_TRUE(reach.timing_many(senders, receivers, timings, errors));
        ASSERT_EQ(timings_difference(reach, senders, receivers, timings, errors), "");
    }
}

// Requests of every kind, planned and refused, one after another, so that
// any group of eight mixes them: a tile to itself, tiles past the table,
// counts outside their range, and transfers whose start delay is refused
// (from tile 4 of the table, physical 1504) or is -1.
constexpr std::uint16_t TABLE_END = 6;
const std::vector<std::uint16_t> MIXED_TABLE{0, 2, 1440, 1412, 1504, 1};

std::vector<Request> mixed_requests(std::size_t n) {
    std::vector<Request> requests;
    std::uint32_t state = 7;
    for (std::size_t i = 0; i < n; ++i) {
        state = state * 1103515245U + 12345U;
        const auto tile = [&](unsigned shift) {
            return static_cast<std::uint16_t>((state >> shift) % (TABLE_END + 1));
        };
        const std::uint32_t counts[] = {53, 1, 4148, 0, 65, 52, 4149, 2};
        requests.push_back({tile(8), tile(12), counts[(state >> 20) % 8]});
    }
    return requests;
}

// Batches of every length to 64, and batches long enough to be written past
// the caches (1 MiB or more) that end at each word of the last group of
// eight.
std::vector<std::size_t> batch_lengths(std::size_t streamed) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 64; ++n) {
        lengths.push_back(n);
    }
    for (std::size_t n = streamed; n < streamed + 8; ++n) {
        lengths.push_back(n);
    }
    return lengths;
}

// Every alignment of the output (in steps of its 4-byte words) and every
// length above: the same answers, and nothing written outside them.
TEST(BulkKernels, EveryAlignmentAndLengthOfTheOutput) {
    const Topology table(MIXED_TABLE);
    constexpr std::uint32_t GUARD = 0xA5A5A5A5;
    const std::vector<std::size_t> lengths = batch_lengths((1U << 20U) / sizeof(Plan) + 1);
    const std::vector<Request> all = mixed_requests(lengths.back());
    const auto plan_with = [&](const auto& plan_many, std::size_t offset, std::size_t n) {
        const std::span<const Request> requests(all.data(), n);
        const AloneAnswers alone = answers_alone(table, requests);
        std::vector<std::uint32_t> words((n + 1) * 2 * ROW_WORDS, GUARD);
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): plans lie in words
        const std::span plans(reinterpret_cast<Plan*>(words.data() + offset), n);
        std::vector<std::int8_t> error_bytes(n + 16, 99);
        const std::span errors(error_bytes.data() + offset, n);
        ASSERT_TRUE(plan_many(requests, plans, errors));
        ASSERT_EQ(plans_difference(requests, alone, plans, errors), "")
            << "offset " << offset << ", " << n << " requests";
        const std::size_t end = offset + n * 2 * ROW_WORDS;
        for (std::size_t at = 0; at < words.size(); ++at) {
            if (at < offset || at >= end) {
                ASSERT_EQ(words[at], GUARD)
                    << "word " << at << ", offset " << offset << ", " << n << " requests";
            }
        }
        for (std::size_t at = 0; at < error_bytes.size(); ++at) {
            if (at < offset || at >= offset + n) {
                ASSERT_EQ(error_bytes[at], 99) << "error byte " << at;
            }
        }
    };
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (const std::size_t n : lengths) {
            for (const PlanKernel kernel : supported_kernels()) {
                const BulkPlanner planner(table, kernel);
                SCOPED_TRACE(kernel_name(kernel));
                plan_with([&](std::span<const Request> r, std::span<Plan> p,
                              std::span<std::int8_t> e) { return planner.plan_many(r, p, e); },
                          offset, n);
            }
            SCOPED_TRACE("Topology::plan_many");
            plan_with([&](std::span<const Request> r, std::span<Plan> p,
                          std::span<std::int8_t> e) { return table.plan_many(r, p, e); },
                      offset, n);
        }
    }
}

TEST(BulkKernels, EveryAlignmentAndLengthOfTheTimings) {
    const Topology table(MIXED_TABLE);
    const std::vector<std::size_t> lengths = batch_lengths((1U << 20U) / sizeof(Timing) + 1);
    const std::vector<Request> all = mixed_requests(lengths.back());
    std::vector<std::uint16_t> senders;
    std::vector<std::uint16_t> receivers;
    for (const Request& request : all) {
        senders.push_back(request.sender_logical);
        receivers.push_back(request.receiver_logical);
    }
    const Timing guard{7, 7, 7, 7, 7};
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (const std::size_t n : lengths) {
            const auto check = [&](const auto& timing_many) {
                std::vector<Timing> storage(n + 8, guard);
                const std::span timings(storage.data() + offset, n);
                std::vector<std::int8_t> errors(n, 99);
                const auto s = std::span(senders).first(n);
                const auto r = std::span(receivers).first(n);
                ASSERT_TRUE(timing_many(s, r, timings, std::span(errors)));
                ASSERT_EQ(timings_difference(table, s, r, timings, errors), "")
                    << "offset " << offset << ", " << n << " pairs";
                for (std::size_t at = 0; at < storage.size(); ++at) {
                    if (at < offset || at >= offset + n) {
                        ASSERT_EQ(storage[at], guard) << "timing " << at;
                    }
                }
            };
            for (const PlanKernel kernel : supported_kernels()) {
                const BulkPlanner planner(table, kernel);
                SCOPED_TRACE(kernel_name(kernel));
                check([&](auto s, auto r, auto t, auto e) {
                    return planner.timing_many(s, r, t, e);
                });
            }
            check([&](auto s, auto r, auto t, auto e) { return table.timing_many(s, r, t, e); });
        }
    }
}

// While the DEBUG event is enabled, each plan offers the event that
// point_to_point offers, in the order of the requests, and refusals none.
TEST(BulkKernels, OfferTheEventsOfPointToPoint) {
    const Topology k410 = Topology::k410();
    std::vector<Request> requests = mixed_requests(300);
    for (std::size_t i = 0; i < requests.size(); i += 3) {
        requests[i].receiver_logical = static_cast<std::uint16_t>(700 + i);
    }
    const auto sink = std::make_shared<testing::RecordingSink>();
    const diagnostics::ScopedSink scoped(sink);
    for (const Request& request : requests) {
        (void)k410.point_to_point(request.sender_logical, request.receiver_logical, request.count);
    }
    const std::vector<testing::PlanRequest> alone = sink->events;
    ASSERT_FALSE(alone.empty());
    const AloneAnswers answers = answers_alone(k410, requests);
    const auto same_events = [&](const std::vector<testing::PlanRequest>& events) {
        ASSERT_EQ(events.size(), alone.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].sender, alone[i].sender) << "event " << i;
            EXPECT_EQ(events[i].receiver, alone[i].receiver) << "event " << i;
            EXPECT_EQ(events[i].count, alone[i].count) << "event " << i;
        }
    };
    std::vector<Plan> plans(requests.size());
    std::vector<std::int8_t> errors(requests.size());
    for (const PlanKernel kernel : supported_kernels()) {
        SCOPED_TRACE(kernel_name(kernel));
        sink->events.clear();
        ASSERT_TRUE(BulkPlanner(k410, kernel).plan_many(requests, plans, errors));
        EXPECT_EQ(plans_difference(requests, answers, plans, errors), "");
        same_events(sink->events);
    }
    sink->events.clear();
    ASSERT_TRUE(k410.plan_many(requests, plans, errors));
    same_events(sink->events);
}

// A planner holds the topology it was made from, and its tables, through
// copies.
TEST(BulkKernels, ACopiedPlannerPlansAsTheOriginal) {
    const Topology k410 = Topology::k410();
    const std::vector<Request> requests = mixed_requests(100);
    const AloneAnswers alone = answers_alone(k410, requests);
    for (const PlanKernel kernel : supported_kernels()) {
        const BulkPlanner original(k410, kernel);
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is the subject
        const BulkPlanner copy = original;
        EXPECT_EQ(&copy.topology(), &k410);
        std::vector<Plan> plans(requests.size());
        std::vector<std::int8_t> errors(requests.size());
        ASSERT_TRUE(copy.plan_many(requests, plans, errors));
        EXPECT_EQ(plans_difference(requests, alone, plans, errors), "") << kernel_name(kernel);
    }
}

}  // namespace
}  // namespace zarn_exchange
