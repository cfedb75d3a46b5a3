// What a plan must mean, written out from the planner's documentation rather
// than taken from its code: the property test and the planner's fuzz target
// both hold the planner to these. Each check gives what disagrees, as text,
// or nothing when all agrees.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange::testing {

// One request, by logical tiles.
struct PlanRequest {
    std::uint16_t sender = 0;
    std::uint16_t receiver = 0;
    std::uint32_t count = 0;
};

// A plan with each of its words decoded once, as the checks below read it;
// made where a plan is passed to them.
struct DecodedPlan {
    DecodedPlan(const Plan& words);  // not explicit: a plan passed to a check is decoded

    Plan plan;
    std::array<DecodedWord, ROW_WORDS> sender;
    std::array<DecodedWord, ROW_WORDS> receiver;
    // The words of each row before its zero fill.
    std::size_t sender_used = 0;
    std::size_t receiver_used = 0;
};

// The planner's checks in their order over `table` (entries used as given):
// the error the request must be refused with, or none.
std::optional<ExchangeError> first_failing_check(std::span<const std::uint16_t> table,
                                                 const PlanRequest& request);

// The rows' shape over any table, where a tile beyond the exchange's reach
// may overflow an operand: the words each row uses, in order, with the
// counts, direction and delays the rules give. Empty when all agrees.
std::string shape_disagreement(std::span<const std::uint16_t> table, const PlanRequest& request,
                               const DecodedPlan& plan);

// Every operand of every word of a plan between physical tiles `sender` and
// `receiver` within the exchange's reach, unmasked, against its rule; the
// unused words are 0. Empty when all agrees, else the first word that does
// not, e.g. "receiver word 3 (pic of phase + 51) holds 47, its rule gives 175".
std::string disagreement(std::uint32_t sender, std::uint32_t receiver, std::uint32_t count,
                         const DecodedPlan& plan);

// The explanation of `request` against the planner's answer `plan` and the
// rules: the same answer, the tiles and timing once both tiles are known,
// the split, delays and schedule, and a role that fits each word. Empty when
// all agrees.
std::string explanation_disagreement(const Topology& topology, std::span<const std::uint16_t> table,
                                     const PlanRequest& request,
                                     const std::expected<DecodedPlan, ExchangeError>& plan);

// Keeps the request of each event it is offered ({0, 0, 0} for an event
// without the three fields of a plan).
class RecordingSink : public diagnostics::Sink {
public:
    [[nodiscard]] diagnostics::Level max_level() const noexcept override {
        return diagnostics::Level::Debug;
    }
    void record(const diagnostics::Event& event) noexcept override;

    std::vector<PlanRequest> events;
};

}  // namespace zarn_exchange::testing
