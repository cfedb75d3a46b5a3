#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "zarn_exchange/diagnostics.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange {
namespace {

using diagnostics::Level;

// Checks each event it gets against the requests the planners make.
class CheckingSink : public diagnostics::Sink {
public:
    Level max_level() const noexcept override { return Level::Debug; }
    void record(const diagnostics::Event& event) noexcept override {
        // The size is tested first, so that the indexing after it stays in bounds.
        const bool well_formed =
            event.fields.size() == 3 && event.fields[0].value < K410_TILES &&
            event.fields[1].value < K410_TILES && event.fields[0].value != event.fields[1].value &&
            event.fields[2].value >= MIN_COUNT && event.fields[2].value <= MAX_COUNT;
        (well_formed ? recorded : malformed).fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<std::uint64_t> recorded{0};
    std::atomic<std::uint64_t> malformed{0};
};

// Several threads plan over one shared topology while a sink comes and goes;
// every plan must equal the one made alone.
TEST(Concurrency, PlansOverASharedTopologyWhileSinksComeAndGo) {
    const Topology topology = Topology::k410();
    struct Request {
        std::uint16_t sender;
        std::uint16_t receiver;
        std::uint32_t count;
    };
    std::vector<Request> requests;
    // The two steps also meet on equal tiles, as at 370 (10 * 37 and 1 + 9 * 41). Such a request
    // yields an error, which is compared like a plan and sends no event.
    for (std::uint16_t sender = 0; sender < K410_TILES; sender += 37) {
        for (std::uint16_t receiver = 1; receiver < K410_TILES; receiver += 41) {
            // The remainder plus 1 lies in 1 to MAX_COUNT; sender 0 and receiver 1 give 2.
            requests.push_back({sender, receiver, 1U + (sender * 7U + receiver) % MAX_COUNT});
        }
    }
    std::vector<std::expected<Plan, ExchangeError>> alone;
    alone.reserve(requests.size());
    for (const auto& r : requests) {
        alone.push_back(topology.point_to_point(r.sender, r.receiver, r.count));
    }

    const auto sink = std::make_shared<CheckingSink>();
    std::atomic<int> mismatches{0};
    std::vector<std::thread> planners;
    planners.reserve(4);
    for (int thread = 0; thread < 4; ++thread) {
        planners.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                for (std::size_t i = 0; i < requests.size(); ++i) {
                    const auto& r = requests[i];
                    if (topology.point_to_point(r.sender, r.receiver, r.count) != alone[i]) {
                        mismatches.fetch_add(1);
                    }
                }
            }
        });
    }
    for (int toggle = 0; toggle < 200; ++toggle) {
        // Even rounds install and odd ones remove, so round 199 leaves no sink.
        diagnostics::install_sink(toggle % 2 == 0 ? sink : nullptr);
        std::this_thread::yield();
    }
    for (auto& planner : planners) {
        planner.join();
    }
    diagnostics::remove_sink();

    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(sink->malformed.load(), 0U);
    EXPECT_EQ(diagnostics::max_level(), Level::Off);
}

// Several threads identify plans through one shared pair index: each answer,
// the pairs written included, must equal the one given alone.
TEST(Concurrency, IdentifiesThroughASharedPairIndex) {
    const Topology topology = Topology::k410();
    const PairIndex index(topology);
    std::vector<Plan> plans;
    for (std::uint16_t sender = 0; sender < K410_TILES; sender += 97) {
        for (std::uint16_t receiver = 3; receiver < K410_TILES; receiver += 89) {
            if (const auto plan = topology.point_to_point(sender, receiver, 1U + sender % 100U)) {
                plans.push_back(*plan);
            }
        }
    }
    std::vector<Identification> alone;
    std::vector<std::array<LogicalPair, 4>> alone_pairs(plans.size());
    for (std::size_t i = 0; i < plans.size(); ++i) {
        alone.push_back(index.identify(plans[i], alone_pairs[i]));
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> readers;
    readers.reserve(4);
    for (int thread = 0; thread < 4; ++thread) {
        readers.emplace_back([&] {
            std::array<LogicalPair, 4> pairs{};
            for (int round = 0; round < 20; ++round) {
                for (std::size_t i = 0; i < plans.size(); ++i) {
                    if (index.identify(plans[i], pairs) != alone[i] || pairs != alone_pairs[i]) {
                        mismatches.fetch_add(1);
                    }
                }
            }
        });
    }
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace zarn_exchange
