/// @file
/// Planning many requests at once: the kernels that do it, which of them this
/// machine runs, and a planner that holds one topology and one kernel.
///
/// Every kernel gives each request what Topology::point_to_point gives it
/// alone, word for word and refusal for refusal, with the same DEBUG events.
/// The portable kernel is point_to_point request by request and runs
/// everywhere; the others are chosen by the processor at run time and can be
/// forced, for a planner or a call, so that every kernel a machine can run is
/// held to the same expectations there.
#pragma once

#include "zarn_exchange/detail/export.hpp"
#include "zarn_exchange/detail/language.hpp"
#ifdef ZARN_EXCHANGE_LANGUAGE_SUPPORTED

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "zarn_exchange/plan.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange {

/// A bulk planning kernel.
enum class PlanKernel : std::uint8_t {
    Portable,  ///< point_to_point per request: every build, WebAssembly and non-x86 included
    Avx2,      ///< eight requests at a time in 256-bit registers: x86-64 with AVX2
};

/// Every kernel the library knows, in the order of PlanKernel.
inline constexpr std::array<PlanKernel, 2> PLAN_KERNELS{PlanKernel::Portable, PlanKernel::Avx2};

/// "portable", "avx2".
[[nodiscard]] constexpr std::string_view kernel_name(PlanKernel kernel) noexcept {
    switch (kernel) {
    case PlanKernel::Portable: return "portable";
    case PlanKernel::Avx2: return "avx2";
    }
    return "?";
}

/// Whether this build has the kernel and this processor can run it. Portable
/// always can.
[[nodiscard]] ZARN_EXCHANGE_API bool kernel_supported(PlanKernel kernel) noexcept;

/// The kernels kernel_supported() admits, in the order of PLAN_KERNELS:
/// Portable first, the fastest last.
[[nodiscard]] ZARN_EXCHANGE_API std::span<const PlanKernel> supported_kernels() noexcept;

/// The kernel Topology::plan_many and a BulkPlanner made without one use: the
/// fastest this machine runs.
[[nodiscard]] ZARN_EXCHANGE_API PlanKernel default_kernel() noexcept;

/// Plans and times many requests over one topology with one kernel. Holds a
/// reference to the topology, which must outlive it, and what its kernel
/// reads of the topology's tiles: for Avx2, each logical tile's route terms
/// as a sender and as a receiver, looked up once here (8 bytes a tile), so
/// that a batch reads one table entry per tile. Copies keep the same
/// topology. Topology::plan_many makes these tables on its stack for each
/// call instead; a BulkPlanner is for the caller who plans many batches, or
/// wants a kernel of its choice.
class BulkPlanner {
public:
    /// With default_kernel().
    ZARN_EXCHANGE_API explicit BulkPlanner(const Topology& topology);

    /// With `kernel`, where kernel_supported() admits it; otherwise with
    /// Portable, which kernel() then tells.
    ZARN_EXCHANGE_API BulkPlanner(const Topology& topology, PlanKernel kernel);

    /// A planner outlives no topology: not made from one about to go.
    ///@{
    explicit BulkPlanner(const Topology&& topology) = delete;
    BulkPlanner(const Topology&& topology, PlanKernel kernel) = delete;
    ///@}

    /// The kernel it plans with.
    [[nodiscard]] PlanKernel kernel() const noexcept { return kernel_; }
    /// The name of the kernel it plans with: "portable", "avx2".
    [[nodiscard]] std::string_view kernel_name() const noexcept {
        return zarn_exchange::kernel_name(kernel_);
    }
    /// The topology it plans over.
    [[nodiscard]] const Topology& topology() const noexcept { return *topology_; }

    /// As Topology::plan_many, with this planner's kernel.
    ///@{
    [[nodiscard]] ZARN_EXCHANGE_API bool plan_many(std::span<const Request> requests,
                                                   std::span<Plan> plans,
                                                   std::span<std::int8_t> errors) const noexcept;
    [[nodiscard]] ZARN_EXCHANGE_API bool plan_many(std::span<const std::uint16_t> senders,
                                                   std::span<const std::uint16_t> receivers,
                                                   std::span<const std::uint32_t> counts,
                                                   std::span<Plan> plans,
                                                   std::span<std::int8_t> errors) const noexcept;
    ///@}

    /// As Topology::timing_many, with this planner's kernel.
    [[nodiscard]] ZARN_EXCHANGE_API bool timing_many(std::span<const std::uint16_t> senders,
                                                     std::span<const std::uint16_t> receivers,
                                                     std::span<Timing> timings,
                                                     std::span<std::int8_t> errors) const noexcept;

private:
    const Topology* topology_;
    PlanKernel kernel_;
    /// Avx2: the sender's terms of logical tiles 0..size, then the receiver's
    /// (entry size stands for any tile not in the table). Empty otherwise.
    std::vector<std::uint32_t> terms_;
};

}  // namespace zarn_exchange

#endif  // ZARN_EXCHANGE_LANGUAGE_SUPPORTED
