// Planning many requests at once, into arrays the caller owns.
#include <cstdint>
#include <cstring>
#include <span>

#include "zarn_exchange/topology.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zarn_exchange {
namespace {

// Stores the 18 words of a plan at `to`. The plans of a large batch are far
// more than the caches hold and are not read back soon: on x86-64, where
// `to` is 8-byte aligned (so is every plan after it: a plan is 72 bytes),
// they are written with non-temporal stores, which do not first read each
// cache line they fill; the caller fences once after all. Each pair of words
// is put together from two 4-byte loads, which the stores that wrote the
// rows can forward; an 8-byte load across two of them would wait for both to
// reach the cache.
template <bool Streamed>
void store_plan(Plan& to, const Plan& plan) noexcept {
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

// Plans request_at(i) for i below n; `request_at` reads a request where the
// caller keeps it, so that no copy of the requests is made first.
template <bool Streamed, typename RequestAt>
void plan_into(const Topology& topology, std::size_t n, RequestAt request_at, Plan* plans,
               std::int8_t* errors) noexcept {
    static constexpr Plan ZEROS{};
    for (std::size_t i = 0; i < n; ++i) {
        const Request request = request_at(i);
        const auto plan = topology.point_to_point(request.sender_logical, request.receiver_logical,
                                                  request.count);
        if (plan) {
            store_plan<Streamed>(plans[i], *plan);
            errors[i] = -1;
        } else {
            store_plan<Streamed>(plans[i], ZEROS);
            errors[i] = static_cast<std::int8_t>(plan.error().index());
        }
    }
#if defined(__x86_64__)
    if constexpr (Streamed) {
        _mm_sfence();
    }
#endif
}

template <typename RequestAt>
void plan_all(const Topology& topology, std::size_t n, RequestAt request_at, std::span<Plan> plans,
              std::span<std::int8_t> errors) noexcept {
    if (reinterpret_cast<std::uintptr_t>(plans.data()) % 8 == 0) {
        plan_into<true>(topology, n, request_at, plans.data(), errors.data());
    } else {
        plan_into<false>(topology, n, request_at, plans.data(), errors.data());
    }
}

}  // namespace

static_assert(sizeof(Plan) == 2 * ROW_WORDS * sizeof(std::uint32_t) && sizeof(Plan) % 8 == 0,
              "plans lie back to back, each a whole number of 8-byte pairs");

bool Topology::plan_many(std::span<const Request> requests, std::span<Plan> plans,
                         std::span<std::int8_t> errors) const noexcept {
    if (plans.size() < requests.size() || errors.size() < requests.size()) {
        return false;
    }
    plan_all(
        *this, requests.size(), [requests](std::size_t i) { return requests[i]; }, plans, errors);
    return true;
}

bool Topology::plan_many(std::span<const std::uint16_t> senders,
                         std::span<const std::uint16_t> receivers,
                         std::span<const std::uint32_t> counts, std::span<Plan> plans,
                         std::span<std::int8_t> errors) const noexcept {
    const std::size_t n = senders.size();
    if (receivers.size() != n || counts.size() != n || plans.size() < n || errors.size() < n) {
        return false;
    }
    plan_all(
        *this, n,
        [senders, receivers, counts](std::size_t i) {
            return Request{senders[i], receivers[i], counts[i]};
        },
        plans, errors);
    return true;
}

}  // namespace zarn_exchange
