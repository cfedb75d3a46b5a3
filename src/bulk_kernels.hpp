// What the bulk kernels share: where requests come from, how one request or
// one pair is answered alone (the portable kernel, and every other kernel's
// path for what it does not take itself), and the entry points of the
// kernels built for particular processors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "zarn_exchange/bulk.hpp"
#include "zarn_exchange/topology.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif
// The AVX2 kernel is built where the compiler can build a function for AVX2
// alone: GCC and Clang on x86-64.
// NOLINTBEGIN(cppcoreguidelines-macro-usage): the kernel is left out where it cannot be built
#if defined(__x86_64__) && defined(__GNUC__)
#define ZARN_EXCHANGE_AVX2_KERNEL 1
#else
#define ZARN_EXCHANGE_AVX2_KERNEL 0
#endif
// NOLINTEND(cppcoreguidelines-macro-usage)

namespace zarn_exchange::detail {

// Requests given as requests. Each source reads request i whole, or only
// its sender's or receiver's logical tile, which the vector kernels load
// one at a time.
struct RequestRows {
    const Request* requests;
    [[nodiscard]] Request operator()(std::size_t i) const noexcept { return requests[i]; }
    [[nodiscard]] std::uint32_t sender(std::size_t i) const noexcept {
        return requests[i].sender_logical;
    }
    [[nodiscard]] std::uint32_t receiver(std::size_t i) const noexcept {
        return requests[i].receiver_logical;
    }
};

// Requests given as three columns.
struct RequestColumns {
    const std::uint16_t* senders;
    const std::uint16_t* receivers;
    const std::uint32_t* counts;
    [[nodiscard]] Request operator()(std::size_t i) const noexcept {
        return {senders[i], receivers[i], counts[i]};
    }
    [[nodiscard]] std::uint32_t sender(std::size_t i) const noexcept { return senders[i]; }
    [[nodiscard]] std::uint32_t receiver(std::size_t i) const noexcept { return receivers[i]; }
};

// Pairs to be timed, as two columns.
struct PairColumns {
    const std::uint16_t* senders;
    const std::uint16_t* receivers;
    [[nodiscard]] std::uint32_t sender(std::size_t i) const noexcept { return senders[i]; }
    [[nodiscard]] std::uint32_t receiver(std::size_t i) const noexcept { return receivers[i]; }
};

// Stores the 18 words of a plan at `to`: Streamed (see streamed_plans),
// with non-temporal stores, after which the caller fences once. Each pair of words
// is put together from two 4-byte loads, which the stores that wrote the
// rows can forward; an 8-byte load across two of them would wait for both to
// reach the cache.
template <bool Streamed>
inline void store_plan(Plan& to, const Plan& plan) noexcept {
#if defined(__x86_64__)
    if constexpr (Streamed) {
        const auto word = [&plan](std::size_t i) -> std::uint64_t {
            return i < ROW_WORDS ? plan.sender[i] : plan.receiver[i - ROW_WORDS];
        };
        auto* const pairs = reinterpret_cast<long long*>(&to);
        for (std::size_t i = 0; i < 2 * ROW_WORDS; i += 2) {
            _mm_stream_si64(pairs + i / 2, static_cast<long long>(word(i) | word(i + 1) << 32U));
        }
        return;
    }
#endif
    std::memcpy(&to, &plan, sizeof(Plan));
}

static_assert(sizeof(Plan) == 2 * ROW_WORDS * sizeof(std::uint32_t) && sizeof(Plan) % 8 == 0,
              "plans lie back to back, each a whole number of 8-byte pairs");

// One request as point_to_point answers it: its plan and -1, or zeros and
// the index of its refusal. The DEBUG event is point_to_point's.
template <bool Streamed>
inline void plan_one(const Topology& topology, const Request& request, Plan& plan,
                     std::int8_t& error) noexcept {
    static constexpr Plan ZEROS{};
    const auto planned =
        topology.point_to_point(request.sender_logical, request.receiver_logical, request.count);
    if (planned) {
        store_plan<Streamed>(plan, *planned);
        error = -1;
    } else {
        store_plan<Streamed>(plan, ZEROS);
        error = static_cast<std::int8_t>(planned.error().index());
    }
}

// Requests `first` up to `last` of `source`, one by one.
template <bool Streamed, typename Source>
inline void plan_each(const Topology& topology, const Source& source, std::size_t first,
                      std::size_t last, Plan* plans, std::int8_t* errors) noexcept {
    for (std::size_t i = first; i < last; ++i) {
        plan_one<Streamed>(topology, source(i), plans[i], errors[i]);
    }
}

// One pair as Topology::timing times it: its timing and -1, or zeros and
// the index of its refusal.
inline void time_one(const Topology& topology, std::uint16_t sender, std::uint16_t receiver,
                     Timing& timing, std::int8_t& error) noexcept {
    const auto timed = topology.timing(sender, receiver);
    if (timed) {
        timing = *timed;
        error = -1;
    } else {
        timing = Timing{};
        error = static_cast<std::int8_t>(timed.error().index());
    }
}

// A batch whose output is at least this long is written with non-temporal
// stores, which do not first read each cache line they fill: it is more
// than the caches keep for long, and is not read back soon. A shorter one
// is stored plainly, where its caller will read it.
inline constexpr std::size_t STREAMED_BYTES = std::size_t{1} << 20U;

// Whether `n` plans at `plans` are streamed: on x86-64, a batch of
// STREAMED_BYTES or more, 8-byte aligned (so is every plan after the first).
[[nodiscard]] inline bool streamed_plans(const Plan* plans, std::size_t n) noexcept {
#if defined(__x86_64__)
    return n >= STREAMED_BYTES / sizeof(Plan) && reinterpret_cast<std::uintptr_t>(plans) % 8 == 0;
#else
    (void)plans;
    (void)n;
    return false;
#endif
}

// Whether `n` timings are streamed: on x86-64, a batch of STREAMED_BYTES or
// more.
[[nodiscard]] inline bool streamed_timings(std::size_t n) noexcept {
#if defined(__x86_64__)
    return n >= STREAMED_BYTES / sizeof(Timing);
#else
    (void)n;
    return false;
#endif
}

#if ZARN_EXCHANGE_AVX2_KERNEL
// Whether this processor runs the AVX2 kernel (and its system saves the
// 256-bit registers).
[[nodiscard]] bool avx2_runs() noexcept;

// The tile terms the AVX2 kernel reads, one word per logical tile and side
// of a transfer, and one past the end of the table for any tile not in it.
struct TermTables {
    const std::uint32_t* sender;  // size + 1 entries
    const std::uint32_t* receiver;  // size + 1 entries
    std::uint32_t size;  // the topology's tiles
};

// The entries of TermTables for a topology's table, at `sender` and
// `receiver`, table.size() + 1 each.
void fill_term_tables(std::span<const std::uint16_t> table, std::uint32_t* sender,
                      std::uint32_t* receiver) noexcept;

// The AVX2 kernel, for a processor where avx2_runs(), over the tables of
// `topology`: the same results as plan_each and time_one over the batch.
void plan_many_avx2(const Topology& topology, const TermTables& tables, const RequestRows& source,
                    std::size_t n, Plan* plans, std::int8_t* errors) noexcept;
void plan_many_avx2(const Topology& topology, const TermTables& tables,
                    const RequestColumns& source, std::size_t n, Plan* plans,
                    std::int8_t* errors) noexcept;
void timing_many_avx2(const Topology& topology, const TermTables& tables, const PairColumns& pairs,
                      std::size_t n, Timing* timings, std::int8_t* errors) noexcept;
#endif

}  // namespace zarn_exchange::detail
