/*
 * Checks when planning an exchange reports a diagnostic event, and that reporting leaves the plans
 * unchanged. The installed sink and its level are shared by the whole process, so the fixture
 * requires a clean start and removes the sink after each test. An event passes two gates in order:
 * the level check, then the sink's own enabled(). RecordingSink counts the calls to the second
 * gate and keeps the events that get through both, which lets the tests tell where an event was
 * stopped.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zarn_exchange/diagnostics.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange {
namespace {

using diagnostics::Field;
using diagnostics::Level;

struct RecordedEvent {
    Level level;
    std::string target;
    std::string message;
    std::vector<std::pair<std::string, std::uint64_t>> fields;
};

// Records every event it admits; counts how often it was asked.
class RecordingSink : public diagnostics::Sink {
public:
    RecordingSink(Level level, bool admit) : level_(level), admit_(admit) {}

    Level max_level() const noexcept override { return level_; }
    bool enabled(const diagnostics::Metadata& metadata) const noexcept override {
        // Counted before the decision, so a refusal still shows up in asked. The counter is
        // mutable because enabled() is const.
        asked.fetch_add(1);
        return admit_ && diagnostics::Sink::enabled(metadata);
    }
    void record(const diagnostics::Event& event) noexcept override {
        // Names and texts are copied into owned strings, so the recorded event can be compared
        // after the original is gone. The copy is built before the lock is taken, which keeps the
        // locked part to the push.
        RecordedEvent copy{event.level, std::string(event.target), std::string(event.message), {}};
        for (const Field& field : event.fields) {
            copy.fields.emplace_back(std::string(field.name), field.value);
        }
        const std::lock_guard lock(mutex_);
        events.push_back(std::move(copy));
    }

    mutable std::atomic<int> asked{0};
    std::vector<RecordedEvent> events;

private:
    Level level_;
    bool admit_;
    std::mutex mutex_;
};

class Diagnostics : public ::testing::Test {
protected:
    // Fails at once if an earlier test left a sink installed, rather than letting that sink
    // distort the counts below. TearDown runs even when a test stops at a failed ASSERT.
    void SetUp() override { ASSERT_EQ(diagnostics::max_level(), Level::Off); }
    void TearDown() override { diagnostics::remove_sink(); }
    const Topology topology = Topology::k410();
};

TEST_F(Diagnostics, LevelStartsOffAndFollowsTheSink) {
    EXPECT_FALSE(diagnostics::level_enabled(Level::Error));
    diagnostics::install_sink(std::make_shared<RecordingSink>(Level::Info, true));
    EXPECT_EQ(diagnostics::max_level(), Level::Info);
    EXPECT_TRUE(diagnostics::level_enabled(Level::Error));
    EXPECT_TRUE(diagnostics::level_enabled(Level::Info));
    EXPECT_FALSE(diagnostics::level_enabled(Level::Debug));
    // Off means that nothing is reported; it is not itself a level an event can be enabled at,
    // even while a sink is installed.
    EXPECT_FALSE(diagnostics::level_enabled(Level::Off));
    diagnostics::remove_sink();
    EXPECT_EQ(diagnostics::max_level(), Level::Off);
    EXPECT_EQ(diagnostics::installed_sink(), nullptr);
}

TEST_F(Diagnostics, PlanOffersOneDebugEventWithItsArguments) {
    const auto sink = std::make_shared<RecordingSink>(Level::Debug, true);
    diagnostics::install_sink(sink);
    ASSERT_TRUE(topology.point_to_point(780, 0, 65).has_value());
    ASSERT_EQ(sink->events.size(), 1U);
    const RecordedEvent& event = sink->events.front();
    EXPECT_EQ(event.level, Level::Debug);
    EXPECT_EQ(event.target, "zarn_exchange");
    EXPECT_EQ(event.message, "assembled point-to-point exchange");
    // Compared as an ordered list, so the order of the fields is part of what is checked. The
    // tiles are the logical numbers passed in, not physical ones.
    EXPECT_EQ(event.fields, (std::vector<std::pair<std::string, std::uint64_t>>{
                                {"sender_logical", 780}, {"receiver_logical", 0}, {"count", 65}}));
}

TEST_F(Diagnostics, FailedPlansOfferNoEvent) {
    const auto sink = std::make_shared<RecordingSink>(Level::Trace, true);
    diagnostics::install_sink(sink);
    EXPECT_FALSE(topology.point_to_point(0, 1, 0).has_value());
    EXPECT_FALSE(topology.point_to_point(5, 5, 53).has_value());
    EXPECT_FALSE(topology.point_to_point(0, 1472, 53).has_value());
    // Both tiles exist and the count is accepted, but the start delay for 1504 to 0 does not fit,
    // so this request fails later than the three above.
    EXPECT_FALSE(Topology({1504, 0}).point_to_point(0, 1, 53).has_value());
    EXPECT_TRUE(sink->events.empty());
    // Even at Trace the sink is not asked: the event is offered only once a plan has been
    // assembled.
    EXPECT_EQ(sink->asked.load(), 0);
}

TEST_F(Diagnostics, NothingIsAskedOrBuiltBelowDebug) {
    const auto sink = std::make_shared<RecordingSink>(Level::Info, true);
    diagnostics::install_sink(sink);
    ASSERT_TRUE(topology.point_to_point(0, 1, 53).has_value());
    // Info is below Debug, so the level check ends the matter before the sink's enabled() is
    // called.
    EXPECT_EQ(sink->asked.load(), 0);
    EXPECT_TRUE(sink->events.empty());
}

TEST_F(Diagnostics, ASinkThatDeclinesGetsNoEvent) {
    const auto sink = std::make_shared<RecordingSink>(Level::Debug, false);
    diagnostics::install_sink(sink);
    ASSERT_TRUE(topology.point_to_point(0, 1, 53).has_value());
    // Exactly one question and no event: the level check let it through and the sink's answer
    // stopped it.
    EXPECT_EQ(sink->asked.load(), 1);
    EXPECT_TRUE(sink->events.empty());
}

TEST_F(Diagnostics, PlansAreTheSameWithAndWithoutASink) {
    struct Request {
        std::uint16_t sender;
        std::uint16_t receiver;
        std::uint32_t count;
    };
    const Request requests[] = {{0, 1, 53}, {780, 0, 1}, {780, 1, 1}, {90, 136, 4148}, {0, 1, 0}};
    // Filled before a sink is installed; these results are the baseline for the second pass.
    std::vector<std::expected<Plan, ExchangeError>> without;
    for (const auto& r : requests) {
        without.push_back(topology.point_to_point(r.sender, r.receiver, r.count));
    }
    const auto sink = std::make_shared<RecordingSink>(Level::Debug, true);
    diagnostics::install_sink(sink);
    for (std::size_t i = 0; i < std::size(requests); ++i) {
        const auto& r = requests[i];
        EXPECT_EQ(topology.point_to_point(r.sender, r.receiver, r.count), without[i]);
    }
    // The last request has a count of 0 and is refused, so five requests give four events.
    EXPECT_EQ(sink->events.size(), std::size(requests) - 1);
}

TEST_F(Diagnostics, ScopedSinkPutsBackWhatWasInstalledBefore) {
    const auto outer = std::make_shared<RecordingSink>(Level::Warn, true);
    diagnostics::install_sink(outer);
    {
        const diagnostics::ScopedSink scoped(std::make_shared<RecordingSink>(Level::Trace, true));
        EXPECT_EQ(diagnostics::max_level(), Level::Trace);
    }
    // Compares the pointers, so the same sink object must be back, not merely one with the same
    // level.
    EXPECT_EQ(diagnostics::installed_sink(), outer);
    EXPECT_EQ(diagnostics::max_level(), Level::Warn);
}

}  // namespace
}  // namespace zarn_exchange
