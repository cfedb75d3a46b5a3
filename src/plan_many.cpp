// Planning many requests at once, into arrays the caller owns: the portable
// kernel, and the choice of kernel by what the processor runs.
#include <array>
#include <cstdint>
#include <span>

#include "bulk_kernels.hpp"
#include "zarn_exchange/bulk.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange {
namespace {

// The portable kernel: each request planned by point_to_point.
template <typename Source>
void plan_portable(const Topology& topology, const Source& source, std::size_t n,
                   std::span<Plan> plans, std::span<std::int8_t> errors) noexcept {
    if (detail::streamable(plans.data())) {
        detail::plan_each<true>(topology, source, 0, n, plans.data(), errors.data());
#if defined(__x86_64__)
        _mm_sfence();
#endif
    } else {
        detail::plan_each<false>(topology, source, 0, n, plans.data(), errors.data());
    }
}

template <typename Source>
void plan_with(PlanKernel kernel, const Topology& topology, const Source& source, std::size_t n,
               std::span<Plan> plans, std::span<std::int8_t> errors) noexcept {
#if ZARN_EXCHANGE_AVX2_KERNEL
    if (kernel == PlanKernel::Avx2) {
        detail::plan_many_avx2(topology, source, n, plans.data(), errors.data());
        return;
    }
#else
    (void)kernel;
#endif
    plan_portable(topology, source, n, plans, errors);
}

}  // namespace

bool kernel_supported(PlanKernel kernel) noexcept {
    switch (kernel) {
    case PlanKernel::Portable: return true;
    case PlanKernel::Avx2:
#if ZARN_EXCHANGE_AVX2_KERNEL
        return detail::avx2_runs();
#else
        return false;
#endif
    }
    return false;
}

std::span<const PlanKernel> supported_kernels() noexcept {
    // Portable always runs; each kernel after it needs more of the
    // processor than the one before.
    std::size_t supported = 0;
    while (supported < PLAN_KERNELS.size() && kernel_supported(PLAN_KERNELS[supported])) {
        ++supported;
    }
    return std::span(PLAN_KERNELS).first(supported);
}

PlanKernel default_kernel() noexcept { return supported_kernels().back(); }

bool BulkPlanner::plan_many(std::span<const Request> requests, std::span<Plan> plans,
                            std::span<std::int8_t> errors) const noexcept {
    if (plans.size() < requests.size() || errors.size() < requests.size()) {
        return false;
    }
    plan_with(kernel_, *topology_, detail::RequestRows{requests.data()}, requests.size(), plans,
              errors);
    return true;
}

bool BulkPlanner::plan_many(std::span<const std::uint16_t> senders,
                            std::span<const std::uint16_t> receivers,
                            std::span<const std::uint32_t> counts, std::span<Plan> plans,
                            std::span<std::int8_t> errors) const noexcept {
    const std::size_t n = senders.size();
    if (receivers.size() != n || counts.size() != n || plans.size() < n || errors.size() < n) {
        return false;
    }
    plan_with(kernel_, *topology_,
              detail::RequestColumns{senders.data(), receivers.data(), counts.data()}, n, plans,
              errors);
    return true;
}

bool BulkPlanner::timing_many(std::span<const std::uint16_t> senders,
                              std::span<const std::uint16_t> receivers, std::span<Timing> timings,
                              std::span<std::int8_t> errors) const noexcept {
    const std::size_t n = senders.size();
    if (receivers.size() != n || timings.size() < n || errors.size() < n) {
        return false;
    }
#if ZARN_EXCHANGE_AVX2_KERNEL
    if (kernel_ == PlanKernel::Avx2) {
        detail::timing_many_avx2(*topology_, {senders.data(), receivers.data()}, n, timings.data(),
                                 errors.data());
        return true;
    }
#endif
    for (std::size_t i = 0; i < n; ++i) {
        detail::time_one(*topology_, senders[i], receivers[i], timings[i], errors[i]);
    }
    return true;
}

bool Topology::plan_many(std::span<const Request> requests, std::span<Plan> plans,
                         std::span<std::int8_t> errors) const noexcept {
    return BulkPlanner(*this).plan_many(requests, plans, errors);
}

bool Topology::plan_many(std::span<const std::uint16_t> senders,
                         std::span<const std::uint16_t> receivers,
                         std::span<const std::uint32_t> counts, std::span<Plan> plans,
                         std::span<std::int8_t> errors) const noexcept {
    return BulkPlanner(*this).plan_many(senders, receivers, counts, plans, errors);
}

bool Topology::timing_many(std::span<const std::uint16_t> senders,
                           std::span<const std::uint16_t> receivers, std::span<Timing> timings,
                           std::span<std::int8_t> errors) const noexcept {
    return BulkPlanner(*this).timing_many(senders, receivers, timings, errors);
}

}  // namespace zarn_exchange
