// What planning costs: the planner over every ordered pair of K410 tiles, with
// no diagnostics sink, a sink that rejects the plan event and one that records
// it; the pure pieces a plan is made of; and reading rows back through the
// pair index, beside the planner.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zarn_exchange/zarn_exchange.hpp"

namespace {

namespace zx = zarn_exchange;
namespace diag = zarn_exchange::diagnostics;

struct Pair {
    std::uint16_t sender;
    std::uint16_t receiver;
};

// 1472 x 1471 = 2,165,312 ordered pairs of distinct tiles.
const std::vector<Pair>& all_pairs() {
    static const std::vector<Pair> pairs = [] {
        std::vector<Pair> made;
        made.reserve(std::size_t{zx::K410_TILES} * (zx::K410_TILES - 1U));
        for (std::uint16_t s = 0; s < zx::K410_TILES; ++s) {
            for (std::uint16_t r = 0; r < zx::K410_TILES; ++r) {
                if (s != r) {
                    made.push_back({s, r});
                }
            }
        }
        return made;
    }();
    return pairs;
}

// Counts spread over 1..4148 by a fixed generator, with every branch of the
// receiver row (51, 52, 53) and of the sender row (64, 65) and both ends
// mixed in. The length is odd so that pair i and count i % size do not repeat
// together with the rows of tiles.
const std::vector<std::uint32_t>& mixed_counts() {
    static const std::vector<std::uint32_t> counts = [] {
        std::vector<std::uint32_t> made;
        std::uint32_t state = 12345;
        for (int i = 0; i < 4093; ++i) {
            state = state * 1664525U + 1013904223U;
            made.push_back(1 + (state >> 8) % zx::MAX_COUNT);
        }
        for (const std::uint32_t branch : {1U, 51U, 52U, 53U, 64U, 65U, 4148U}) {
            for (std::size_t at = branch; at < made.size(); at += 97) {
                made[at] = branch;
            }
        }
        return made;
    }();
    return counts;
}

// The planner's cost per plan, shown as a time per plan beside the total.
void count_plans(benchmark::State& state, std::size_t plans_per_iteration) {
    const auto plans =
        static_cast<double>(plans_per_iteration) * static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(plans));
    state.counters["per_plan"] =
        benchmark::Counter(plans, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Folds a plan into a value the optimiser must keep, as a caller that stores
// the rows would.
std::uint32_t fold_plan(const std::expected<zx::Plan, zx::ExchangeError>& plan) {
    if (!plan) {
        return 1;
    }
    std::uint32_t folded = 0;
    for (const std::uint32_t word : plan->sender) {
        folded ^= word;
    }
    for (const std::uint32_t word : plan->receiver) {
        folded += word;
    }
    return folded;
}

void plan_all_pairs(benchmark::State& state, std::uint32_t count) {
    const zx::Topology topology = zx::Topology::k410();
    const auto& pairs = all_pairs();
    for (auto _ : state) {
        std::uint32_t folded = 0;
        for (const Pair& pair : pairs) {
            folded += fold_plan(topology.point_to_point(pair.sender, pair.receiver, count));
        }
        benchmark::DoNotOptimize(folded);
    }
    count_plans(state, pairs.size());
}

void BM_PointToPoint_AllPairs_Count53(benchmark::State& state) { plan_all_pairs(state, 53); }
BENCHMARK(BM_PointToPoint_AllPairs_Count53)->Unit(benchmark::kMillisecond);

// The bulk planner over the same pairs, into arrays made beforehand: 156 MB
// of plans, more than any cache holds.
void BM_PlanMany_AllPairs_Count53(benchmark::State& state) {
    const zx::Topology topology = zx::Topology::k410();
    std::vector<zx::Request> requests;
    requests.reserve(all_pairs().size());
    for (const Pair& pair : all_pairs()) {
        requests.push_back({pair.sender, pair.receiver, 53});
    }
    std::vector<zx::Plan> plans(requests.size());
    std::vector<std::int8_t> errors(requests.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(topology.plan_many(requests, plans, errors));
        benchmark::ClobberMemory();
    }
    count_plans(state, requests.size());
}
BENCHMARK(BM_PlanMany_AllPairs_Count53)->Unit(benchmark::kMillisecond);

// The yardstick of the bulk planner: the same bytes stored with no planning,
// at the machine's write bandwidth.
void BM_PlainStore_AllPairs(benchmark::State& state) {
    std::vector<zx::Plan> plans(all_pairs().size());
    std::vector<std::int8_t> errors(plans.size());
    std::uint8_t fill = 0;
    for (auto _ : state) {
        std::memset(plans.data(), ++fill, plans.size() * sizeof(zx::Plan));
        std::memset(errors.data(), fill, errors.size());
        benchmark::ClobberMemory();
    }
    count_plans(state, plans.size());
}
BENCHMARK(BM_PlainStore_AllPairs)->Unit(benchmark::kMillisecond);

// Each kernel this machine runs over the same pairs, forced through a
// BulkPlanner, at count 53 and at mixed counts, as requests and as columns;
// BM_PlainStore_AllPairs above is their yardstick in the same run.
std::vector<zx::Request> all_pair_requests(bool mixed) {
    std::vector<zx::Request> requests;
    requests.reserve(all_pairs().size());
    const auto& counts = mixed_counts();
    std::size_t next_count = 0;
    for (const Pair& pair : all_pairs()) {
        requests.push_back({pair.sender, pair.receiver, mixed ? counts[next_count] : 53U});
        next_count = next_count + 1 == counts.size() ? 0 : next_count + 1;
    }
    return requests;
}

void plan_many_kernel(benchmark::State& state, zx::PlanKernel kernel, bool mixed, bool columns) {
    const zx::Topology topology = zx::Topology::k410();
    const zx::BulkPlanner planner(topology, kernel);
    const std::vector<zx::Request> requests = all_pair_requests(mixed);
    std::vector<std::uint16_t> senders;
    std::vector<std::uint16_t> receivers;
    std::vector<std::uint32_t> counts;
    for (const zx::Request& request : requests) {
        senders.push_back(request.sender_logical);
        receivers.push_back(request.receiver_logical);
        counts.push_back(request.count);
    }
    std::vector<zx::Plan> plans(requests.size());
    std::vector<std::int8_t> errors(requests.size());
    for (auto _ : state) {
        if (columns) {
            benchmark::DoNotOptimize(planner.plan_many(senders, receivers, counts, plans, errors));
        } else {
            benchmark::DoNotOptimize(planner.plan_many(requests, plans, errors));
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(planner.kernel_name()));
    count_plans(state, requests.size());
}

void timing_many_kernel(benchmark::State& state, zx::PlanKernel kernel) {
    const zx::Topology topology = zx::Topology::k410();
    const zx::BulkPlanner planner(topology, kernel);
    std::vector<std::uint16_t> senders;
    std::vector<std::uint16_t> receivers;
    for (const Pair& pair : all_pairs()) {
        senders.push_back(pair.sender);
        receivers.push_back(pair.receiver);
    }
    std::vector<zx::Timing> timings(senders.size());
    std::vector<std::int8_t> errors(senders.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(planner.timing_many(senders, receivers, timings, errors));
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(planner.kernel_name()));
    count_plans(state, senders.size());
}

// The yardstick of timing_many: the bytes of its timings and errors stored
// with no timing.
void BM_PlainStore_AllPairs_Timings(benchmark::State& state) {
    std::vector<zx::Timing> timings(all_pairs().size());
    std::vector<std::int8_t> errors(timings.size());
    std::uint8_t fill = 0;
    for (auto _ : state) {
        std::memset(timings.data(), ++fill, timings.size() * sizeof(zx::Timing));
        std::memset(errors.data(), fill, errors.size());
        benchmark::ClobberMemory();
    }
    count_plans(state, timings.size());
}
BENCHMARK(BM_PlainStore_AllPairs_Timings)->Unit(benchmark::kMillisecond);

// Named after the kernel: BM_Kernel_PlanMany_AllPairs_Count53/avx2, ...
const bool KERNEL_BENCHMARKS = [] {
    for (const zx::PlanKernel kernel : zx::supported_kernels()) {
        const std::string name(zx::kernel_name(kernel));
        for (const bool mixed : {false, true}) {
            for (const bool columns : {false, true}) {
                const std::string title = std::string("BM_Kernel_PlanMany_AllPairs_") +
                                          (mixed ? "MixedCounts" : "Count53") +
                                          (columns ? "_Columns/" : "/") + name;
                benchmark::RegisterBenchmark(title.c_str(), plan_many_kernel, kernel, mixed,
                                             columns)
                    ->Unit(benchmark::kMillisecond);
            }
        }
        benchmark::RegisterBenchmark(("BM_Kernel_TimingMany_AllPairs/" + name).c_str(),
                                     timing_many_kernel, kernel)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

void BM_PointToPoint_AllPairs_MixedCounts(benchmark::State& state) {
    const zx::Topology topology = zx::Topology::k410();
    const auto& pairs = all_pairs();
    const auto& counts = mixed_counts();
    for (auto _ : state) {
        std::uint32_t folded = 0;
        std::size_t next_count = 0;
        for (const Pair& pair : pairs) {
            folded +=
                fold_plan(topology.point_to_point(pair.sender, pair.receiver, counts[next_count]));
            next_count = next_count + 1 == counts.size() ? 0 : next_count + 1;
        }
        benchmark::DoNotOptimize(folded);
    }
    count_plans(state, pairs.size());
}
BENCHMARK(BM_PointToPoint_AllPairs_MixedCounts)->Unit(benchmark::kMillisecond);

// The explanation of every pair: the same checks and rows, keeping what each
// found and the part each word plays.
void BM_Explain_AllPairs_Count53(benchmark::State& state) {
    const zx::Topology topology = zx::Topology::k410();
    const auto& pairs = all_pairs();
    for (auto _ : state) {
        std::uint32_t folded = 0;
        for (const Pair& pair : pairs) {
            const zx::PlanExplanation explained = topology.explain(pair.sender, pair.receiver, 53);
            folded += fold_plan(explained.plan);
            folded += static_cast<std::uint32_t>(explained.sender_roles[1]);
        }
        benchmark::DoNotOptimize(folded);
    }
    count_plans(state, pairs.size());
}
BENCHMARK(BM_Explain_AllPairs_Count53)->Unit(benchmark::kMillisecond);

// Requests refused by each check in turn (count, duplicate, sender, receiver),
// one after another: what a refusal costs.
void BM_PointToPoint_Refusals(benchmark::State& state) {
    const zx::Topology topology = zx::Topology::k410();
    const auto& pairs = all_pairs();
    for (auto _ : state) {
        std::uint32_t folded = 0;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const Pair& pair = pairs[i];
            const auto plan = [&] {
                switch (i % 4) {
                case 0: return topology.point_to_point(pair.sender, pair.receiver, 0);
                case 1: return topology.point_to_point(pair.sender, pair.sender, 53);
                case 2: return topology.point_to_point(zx::K410_TILES, pair.receiver, 53);
                default: return topology.point_to_point(pair.sender, zx::K410_TILES, 53);
                }
            }();
            folded += static_cast<std::uint32_t>(plan.error().index());
        }
        benchmark::DoNotOptimize(folded);
    }
    count_plans(state, pairs.size());
}
BENCHMARK(BM_PointToPoint_Refusals)->Unit(benchmark::kMillisecond);

// Asks for DEBUG, so the level test passes, but turns the event down before
// it is built: the cost of the check alone.
class RejectingSink final : public diag::Sink {
public:
    [[nodiscard]] diag::Level max_level() const noexcept override { return diag::Level::Debug; }
    [[nodiscard]] bool enabled(const diag::Metadata&) const noexcept override { return false; }
    void record(const diag::Event&) noexcept override {}
};

// Takes every event and keeps what a cheap real sink would: a count and the
// fields' values.
class RecordingSink final : public diag::Sink {
public:
    [[nodiscard]] diag::Level max_level() const noexcept override { return diag::Level::Debug; }
    void record(const diag::Event& event) noexcept override {
        std::uint64_t sum = 0;
        for (const diag::Field& field : event.fields) {
            sum += field.value;
        }
        events_.fetch_add(1, std::memory_order_relaxed);
        field_sum_.fetch_add(sum, std::memory_order_relaxed);
    }
    [[nodiscard]] std::uint64_t events() const noexcept { return events_.load(); }

private:
    std::atomic<std::uint64_t> events_{0};
    std::atomic<std::uint64_t> field_sum_{0};
};

void BM_PointToPoint_AllPairs_Count53_RejectingSink(benchmark::State& state) {
    const diag::ScopedSink installed(std::make_shared<RejectingSink>());
    plan_all_pairs(state, 53);
}
BENCHMARK(BM_PointToPoint_AllPairs_Count53_RejectingSink)->Unit(benchmark::kMillisecond);

void BM_PointToPoint_AllPairs_Count53_RecordingSink(benchmark::State& state) {
    const auto sink = std::make_shared<RecordingSink>();
    const diag::ScopedSink installed(sink);
    plan_all_pairs(state, 53);
    if (sink->events() != all_pairs().size() * static_cast<std::uint64_t>(state.iterations())) {
        state.SkipWithError("the sink missed plan events");
    }
}
BENCHMARK(BM_PointToPoint_AllPairs_Count53_RecordingSink)->Unit(benchmark::kMillisecond);

// One count over all pairs: the points of the cost-by-count plot.
void BM_PointToPoint_AllPairs_ByCount(benchmark::State& state) {
    plan_all_pairs(state, static_cast<std::uint32_t>(state.range(0)));
}
BENCHMARK(BM_PointToPoint_AllPairs_ByCount)
    ->Unit(benchmark::kMillisecond)
    ->ArgName("count")
    ->Args({1})
    ->Args({2})
    ->Args({8})
    ->Args({32})
    ->Args({50})
    ->Args({51})
    ->Args({52})
    ->Args({53})
    ->Args({63})
    ->Args({64})
    ->Args({65})
    ->Args({66})
    ->Args({128})
    ->Args({512})
    ->Args({1024})
    ->Args({2048})
    ->Args({4096})
    ->Args({4148});

// ---- Rows read back: the pair index ----

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Every 33rd pair with the mixed counts: 65,616 requests and their plans.
struct SampledPlans {
    std::vector<zx::Request> requests;
    std::vector<zx::Plan> plans;
};

const SampledPlans& sampled_plans(const zx::Topology& topology) {
    static const SampledPlans sampled = [&] {
        SampledPlans made;
        const auto& pairs = all_pairs();
        const auto& counts = mixed_counts();
        for (std::size_t i = 0; i < pairs.size(); i += 33) {
            const zx::Request request{pairs[i].sender, pairs[i].receiver,
                                      counts[i % counts.size()]};
            made.requests.push_back(request);
            made.plans.push_back(*topology.point_to_point(request.sender_logical,
                                                          request.receiver_logical, request.count));
        }
        return made;
    }();
    return sampled;
}

// One identification of each sampled plan (its first 16 pairs written out)
// against one point_to_point of each request, side by side in every
// iteration: identify_ns and point_to_point_ns are the times of one call,
// identify_to_point_to_point their ratio.
void BM_Identify_BesidePointToPoint(benchmark::State& state) {
    const zx::Topology topology = zx::Topology::k410();
    const zx::PairIndex index(topology);
    const SampledPlans& sampled = sampled_plans(topology);
    std::array<zx::LogicalPair, 16> pairs{};
    double identify_seconds = 0;
    double plan_seconds = 0;
    for (auto _ : state) {
        std::size_t found = 0;
        const Clock::time_point start = Clock::now();
        for (const zx::Plan& plan : sampled.plans) {
            const zx::Identification identified = index.identify(plan, pairs);
            found += identified.pair_count + pairs[0].sender_logical;
        }
        const Clock::time_point identified = Clock::now();
        std::uint32_t folded = 0;
        for (const zx::Request& request : sampled.requests) {
            folded += fold_plan(topology.point_to_point(request.sender_logical,
                                                        request.receiver_logical, request.count));
        }
        const Clock::time_point planned = Clock::now();
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(folded);
        identify_seconds += seconds_between(start, identified);
        plan_seconds += seconds_between(identified, planned);
        state.SetIterationTime(seconds_between(start, planned));
    }
    const double calls =
        static_cast<double>(sampled.plans.size()) * static_cast<double>(state.iterations());
    state.counters["identify_ns"] = identify_seconds / calls * 1e9;
    state.counters["point_to_point_ns"] = plan_seconds / calls * 1e9;
    state.counters["identify_to_point_to_point"] = identify_seconds / plan_seconds;
}
BENCHMARK(BM_Identify_BesidePointToPoint)->UseManualTime()->Unit(benchmark::kMillisecond);

// The index of every K410 pair built, against plan_many of every pair into
// arrays made beforehand, side by side in every iteration: build_ms and
// plan_many_ms, and build_to_plan_many their ratio.
void BM_PairIndexBuild_BesidePlanMany(benchmark::State& state) {
    const zx::Topology topology = zx::Topology::k410();
    std::vector<zx::Request> requests;
    requests.reserve(all_pairs().size());
    for (const Pair& pair : all_pairs()) {
        requests.push_back({pair.sender, pair.receiver, 53});
    }
    std::vector<zx::Plan> plans(requests.size());
    std::vector<std::int8_t> errors(requests.size());
    double build_seconds = 0;
    double plan_seconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        {
            const zx::PairIndex index(topology);
            benchmark::DoNotOptimize(index.size());
        }
        const Clock::time_point built = Clock::now();
        benchmark::DoNotOptimize(topology.plan_many(requests, plans, errors));
        benchmark::ClobberMemory();
        const Clock::time_point planned = Clock::now();
        build_seconds += seconds_between(start, built);
        plan_seconds += seconds_between(built, planned);
        state.SetIterationTime(seconds_between(start, planned));
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["build_ms"] = build_seconds / iterations * 1e3;
    state.counters["plan_many_ms"] = plan_seconds / iterations * 1e3;
    state.counters["build_to_plan_many"] = build_seconds / plan_seconds;
}
BENCHMARK(BM_PairIndexBuild_BesidePlanMany)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Topology_K410(benchmark::State& state) {
    for (auto _ : state) {
        zx::Topology topology = zx::Topology::k410();
        benchmark::DoNotOptimize(topology);
    }
}
BENCHMARK(BM_Topology_K410);

// Every encoder over a sweep of operands, 8192 words of each per iteration.
void BM_Encoders(benchmark::State& state) {
    constexpr std::uint32_t WORDS = 8192;
    for (auto _ : state) {
        std::uint32_t folded = 0;
        for (std::uint32_t i = 0; i < WORDS; ++i) {
            benchmark::DoNotOptimize(i);
            folded ^= zx::delay(i * 37);
            folded ^= zx::delay_pic(i & 127, i & 1, i * 11);
            folded ^= zx::delay_xpic(i & 4095, i & 1, i * 7);
            folded ^= zx::send_off(i & 4095, 1 + (i & 1), i & 2047);
            folded ^= zx::encode_send(i & 63, 1 + (i & 1), 0).value_or(0);
        }
        benchmark::DoNotOptimize(folded);
    }
    state.SetItemsProcessed(state.iterations() * WORDS * 5);
}
BENCHMARK(BM_Encoders);

// Every ordered pair of physical K410 positions, the planner's own pairs.
void BM_TimeToMux(benchmark::State& state) {
    for (auto _ : state) {
        std::int32_t folded = 0;
        for (std::uint32_t s = 0; s < zx::K410_TILES; ++s) {
            benchmark::DoNotOptimize(s);
            for (std::uint32_t r = 0; r < zx::K410_TILES; ++r) {
                folded += zx::time_to_mux(s, r);
            }
        }
        benchmark::DoNotOptimize(folded);
    }
    state.SetItemsProcessed(state.iterations() * zx::K410_TILES * zx::K410_TILES);
}
BENCHMARK(BM_TimeToMux);

// The words of real plans mixed with words of no format.
void BM_DecodeWord(benchmark::State& state) {
    const zx::Topology topology = zx::Topology::k410();
    std::vector<std::uint32_t> words;
    for (std::uint16_t s = 0; s < 64; ++s) {
        const auto plan =
            topology.point_to_point(s, static_cast<std::uint16_t>(s + 700), mixed_counts()[s]);
        words.insert(words.end(), plan->sender.begin(), plan->sender.end());
        words.insert(words.end(), plan->receiver.begin(), plan->receiver.end());
        words.push_back(0xDEADBEEFU * s);
    }
    for (auto _ : state) {
        std::uint32_t folded = 0;
        for (const std::uint32_t word : words) {
            const zx::DecodedWord decoded = zx::decode_word(word);
            folded += static_cast<std::uint32_t>(decoded.format) + decoded.cycles + decoded.a +
                      decoded.c + decoded.count_minus_one;
        }
        benchmark::DoNotOptimize(folded);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(words.size()));
}
BENCHMARK(BM_DecodeWord);

}  // namespace

BENCHMARK_MAIN();
