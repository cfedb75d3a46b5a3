// Making a BulkPlanner: the one allocation of bulk planning, its kernel's
// tables, made once per planner.
#include <cstddef>

#include "bulk_kernels.hpp"
#include "zarn_exchange/bulk.hpp"

namespace zarn_exchange {

BulkPlanner::BulkPlanner(const Topology& topology) : BulkPlanner(topology, default_kernel()) {}

BulkPlanner::BulkPlanner(const Topology& topology, PlanKernel kernel)
    : topology_(&topology), kernel_(kernel_supported(kernel) ? kernel : PlanKernel::Portable) {
#if ZARN_EXCHANGE_AVX2_KERNEL
    if (kernel_ == PlanKernel::Avx2) {
        const std::size_t entries = topology.size() + 1;
        terms_.resize(2 * entries);
        detail::fill_term_tables(topology.logical_to_physical(), terms_.data(),
                                 terms_.data() + entries);
    }
#endif
}

}  // namespace zarn_exchange
