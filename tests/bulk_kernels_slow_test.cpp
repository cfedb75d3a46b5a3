// Every kernel this machine runs over every ordered pair of K410 tiles at
// every count from 0 to 4149: each answer point_to_point's, word for word and
// refusal for refusal. The counts are shared among three threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "bulk_expectations.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange {
namespace {

TEST(BulkKernelsSlow, EveryK410PairAtEveryCount) {
    const Topology k410 = Topology::k410();
    // One count past MAX_COUNT brings over-long requests into the comparison.
    constexpr std::uint32_t LAST_COUNT = MAX_COUNT + 1;
    // Each fetch-and-increment hands a count to exactly one worker, so no count is done twice.
    std::atomic<std::uint32_t> next_count{0};
    // One slot per worker, never resized once the threads start, so each writes its own string
    // without a lock.
    std::vector<std::string> found(3);
    std::vector<std::thread> workers;
    workers.reserve(found.size());
    for (std::string& first : found) {
        workers.emplace_back([&] {
            std::vector<Request> requests(K410_TILES);
            std::vector<Plan> plans(K410_TILES);
            std::vector<std::int8_t> errors(K410_TILES);
            // A worker stops at its first difference; the others go on until the counts run out or
            // they find their own.
            for (std::uint32_t count = next_count++; count <= LAST_COUNT && first.empty();
                 count = next_count++) {
                for (std::uint16_t sender = 0; sender < K410_TILES && first.empty(); ++sender) {
                    for (std::uint16_t receiver = 0; receiver < K410_TILES; ++receiver) {
                        requests[receiver] = {sender, receiver, count};
                    }
                    // Computed once per batch, then compared with what each kernel writes into the
                    // reused plans and errors.
                    const testing::AloneAnswers alone = testing::answers_alone(k410, requests);
                    for (const PlanKernel kernel : supported_kernels()) {
                        if (!BulkPlanner(k410, kernel).plan_many(requests, plans, errors)) {
                            first = "plan_many refused the batch";
                        } else {
                            first = testing::plans_difference(requests, alone, plans, errors);
                        }
                        // The break leaves only the kernel loop; the non-empty string then ends
                        // the sender and count loops.
                        if (!first.empty()) {
                            first = std::string(kernel_name(kernel)) + ": " + first;
                            break;
                        }
                    }
                }
            }
        });
    }
    // The strings in found may be read only after the joins, which end the workers' writes.
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (const std::string& first : found) {
        EXPECT_EQ(first, "");
    }
}

}  // namespace
}  // namespace zarn_exchange
