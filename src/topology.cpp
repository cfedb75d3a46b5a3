#include "zarn_exchange/topology.hpp"

#include <array>

#include "zarn_exchange/diagnostics.hpp"

namespace zarn_exchange {
namespace {

constexpr diagnostics::Metadata PLAN_EVENT{diagnostics::Level::Debug, "zarn_exchange"};

// Kept out of line so that the planner's hot path holds only the level test.
[[gnu::cold, gnu::noinline]] void offer_plan_event(std::uint16_t sender_logical,
                                                   std::uint16_t receiver_logical,
                                                   std::uint32_t count) noexcept {
    const auto sink = diagnostics::sink_for(PLAN_EVENT);
    if (!sink) {
        return;
    }
    const std::array fields{
        diagnostics::Field{"sender_logical", sender_logical},
        diagnostics::Field{"receiver_logical", receiver_logical},
        diagnostics::Field{"count", count},
    };
    sink->record(diagnostics::Event{
        .level = PLAN_EVENT.level,
        .target = PLAN_EVENT.target,
        .message = "assembled point-to-point exchange",
        .fields = fields,
    });
}

}  // namespace

Topology Topology::k410() {
    std::vector<std::uint16_t> table;
    table.reserve(K410_TILES);
    for (std::uint16_t logical = 0; logical < K410_TILES; ++logical) {
        table.push_back(k410_logical_to_physical(logical));
    }
    return Topology(std::move(table));
}

std::expected<Plan, ExchangeError> Topology::point_to_point(std::uint16_t sender_logical,
                                                            std::uint16_t receiver_logical,
                                                            std::uint32_t count) const noexcept {
    if (auto valid = validate_count(count); !valid) {
        return std::unexpected(valid.error());
    }
    if (sender_logical == receiver_logical) {
        return std::unexpected(ExchangeError::DuplicateTile{});
    }
    const auto sender = physical(sender_logical);
    if (!sender) {
        return std::unexpected(sender.error());
    }
    const auto receiver = physical(receiver_logical);
    if (!receiver) {
        return std::unexpected(receiver.error());
    }
    const Timing timing = route_timing(*sender, *receiver);
    if (!sender_delay_fits(timing)) {
        return std::unexpected(ExchangeError::Schedule{ExchangeError::SENDER_DELAY});
    }
    // Offered before the rows are built (nothing past this point can fail),
    // so that the plan is built straight into the returned object.
    if (diagnostics::level_enabled(diagnostics::Level::Debug)) [[unlikely]] {
        offer_plan_event(sender_logical, receiver_logical, count);
    }
    return detail::build_rows(timing, count);
}

}  // namespace zarn_exchange
