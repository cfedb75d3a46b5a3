// Planning many requests at once, into arrays the caller owns: the portable
// kernel, and the choice of kernel by what the processor runs.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "bulk_kernels.hpp"
#include "zarn_exchange/bulk.hpp"
#include "zarn_exchange/topology.hpp"

#if ZARN_EXCHANGE_AVX2_KERNEL
#include <cpuid.h>

namespace zarn_exchange::detail {

// Asked of the processor on the first call and kept. Read here rather than
// through the compiler's CPU-model check, whose constructor would probe the
// processor at the start of every program linked with the library.
bool avx2_runs() noexcept {
    static const bool runs = [] {
        unsigned eax = 0;
        unsigned ebx = 0;
        unsigned ecx = 0;
        unsigned edx = 0;
        // Leaf 1: AVX, and XSAVE enabled by the system (OSXSAVE).
        constexpr unsigned OSXSAVE_AND_AVX = (1U << 27U) | (1U << 28U);
        if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 ||
            (ecx & OSXSAVE_AND_AVX) != OSXSAVE_AND_AVX) {
            return false;
        }
        // XCR0: the system saves the SSE and AVX registers on a switch.
        unsigned xcr0_low = 0;
        unsigned xcr0_high = 0;
        __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
        constexpr unsigned SSE_AND_AVX_STATE = 0x6U;
        if ((xcr0_low & SSE_AND_AVX_STATE) != SSE_AND_AVX_STATE) {
            return false;
        }
        // Leaf 7, subleaf 0: AVX2.
        constexpr unsigned AVX2 = 1U << 5U;
        return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & AVX2) != 0;
    }();
    return runs;
}

}  // namespace zarn_exchange::detail
#endif

namespace zarn_exchange {
namespace {

// The portable kernel: each request planned by point_to_point.
template <typename Source>
void plan_portable(const Topology& topology, const Source& source, std::size_t n,
                   std::span<Plan> plans, std::span<std::int8_t> errors) noexcept {
    if (detail::streamed_plans(plans.data(), n)) {
        detail::plan_each<true>(topology, source, 0, n, plans.data(), errors.data());
#if defined(__x86_64__)
        _mm_sfence();
#endif
    } else {
        detail::plan_each<false>(topology, source, 0, n, plans.data(), errors.data());
    }
}

// The portable kernel of timing_many: each pair timed by Topology::timing.
void time_portable(const Topology& topology, std::span<const std::uint16_t> senders,
                   std::span<const std::uint16_t> receivers, std::span<Timing> timings,
                   std::span<std::int8_t> errors) noexcept {
    for (std::size_t i = 0; i < senders.size(); ++i) {
        detail::time_one(topology, senders[i], receivers[i], timings[i], errors[i]);
    }
}

#if ZARN_EXCHANGE_AVX2_KERNEL
// The AVX2 kernel's tables of a topology within the exchange's reach, made
// on the stack for one call of Topology's plan_many or timing_many.
struct StackTables {
    static constexpr std::size_t ENTRIES = EXCHANGE_TILES + 1;
    std::array<std::uint32_t, 2 * ENTRIES> terms;
    detail::TermTables tables;
    explicit StackTables(const Topology& topology) noexcept
        : tables{terms.data(), terms.data() + ENTRIES,
                 static_cast<std::uint32_t>(topology.size())} {
        detail::fill_term_tables(topology.logical_to_physical(), terms.data(),
                                 terms.data() + ENTRIES);
    }
};

// A BulkPlanner's tables, sender's then receiver's.
detail::TermTables planner_tables(const std::vector<std::uint32_t>& terms) noexcept {
    const std::size_t entries = terms.size() / 2;
    return {terms.data(), terms.data() + entries, static_cast<std::uint32_t>(entries - 1)};
}

// Whether Topology's plan_many and timing_many make the AVX2 kernel's tables
// for a call of n requests: where the default kernel is Avx2, the table has
// at most EXCHANGE_TILES tiles (every table from_table accepts), and the
// batch is long enough that the kernel saves more than making the tables
// costs (about one request planned alone per eight tiles of the table).
bool tables_pay(const Topology& topology, std::size_t n) noexcept {
    return default_kernel() == PlanKernel::Avx2 && topology.size() <= EXCHANGE_TILES && n >= 8 &&
           n * 8 >= topology.size();
}
#endif

// The requests of `source` planned with `kernel`: a BulkPlanner's, whose
// tables of tile terms are `terms`.
template <typename Source>
void plan_with_kernel([[maybe_unused]] PlanKernel kernel,
                      [[maybe_unused]] const std::vector<std::uint32_t>& terms,
                      const Topology& topology, const Source& source, std::size_t n,
                      std::span<Plan> plans, std::span<std::int8_t> errors) noexcept {
#if ZARN_EXCHANGE_AVX2_KERNEL
    if (kernel == PlanKernel::Avx2) {
        detail::plan_many_avx2(topology, planner_tables(terms), source, n, plans.data(),
                               errors.data());
        return;
    }
#endif
    plan_portable(topology, source, n, plans, errors);
}

// The requests of `source` planned for Topology::plan_many: with the AVX2
// kernel and tables made on the stack where they pay, else request by request.
template <typename Source>
void plan_on_topology(const Topology& topology, const Source& source, std::size_t n,
                      std::span<Plan> plans, std::span<std::int8_t> errors) noexcept {
#if ZARN_EXCHANGE_AVX2_KERNEL
    if (tables_pay(topology, n)) {
        const StackTables tables(topology);
        detail::plan_many_avx2(topology, tables.tables, source, n, plans.data(), errors.data());
        return;
    }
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
    plan_with_kernel(kernel_, terms_, *topology_, detail::RequestRows{requests.data()},
                     requests.size(), plans, errors);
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
    plan_with_kernel(kernel_, terms_, *topology_,
                     detail::RequestColumns{senders.data(), receivers.data(), counts.data()}, n,
                     plans, errors);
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
        detail::timing_many_avx2(*topology_, planner_tables(terms_),
                                 {senders.data(), receivers.data()}, n, timings.data(),
                                 errors.data());
        return true;
    }
#endif
    time_portable(*topology_, senders, receivers, timings, errors);
    return true;
}

bool Topology::plan_many(std::span<const Request> requests, std::span<Plan> plans,
                         std::span<std::int8_t> errors) const noexcept {
    if (plans.size() < requests.size() || errors.size() < requests.size()) {
        return false;
    }
    plan_on_topology(*this, detail::RequestRows{requests.data()}, requests.size(), plans, errors);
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
    plan_on_topology(*this, detail::RequestColumns{senders.data(), receivers.data(), counts.data()},
                     n, plans, errors);
    return true;
}

bool Topology::timing_many(std::span<const std::uint16_t> senders,
                           std::span<const std::uint16_t> receivers, std::span<Timing> timings,
                           std::span<std::int8_t> errors) const noexcept {
    const std::size_t n = senders.size();
    if (receivers.size() != n || timings.size() < n || errors.size() < n) {
        return false;
    }
#if ZARN_EXCHANGE_AVX2_KERNEL
    if (tables_pay(*this, n)) {
        const StackTables tables(*this);
        detail::timing_many_avx2(*this, tables.tables, {senders.data(), receivers.data()}, n,
                                 timings.data(), errors.data());
        return true;
    }
#endif
    time_portable(*this, senders, receivers, timings, errors);
    return true;
}

}  // namespace zarn_exchange
