// One planned transfer as the tool shows it: the request, both tiles, the
// timing the delays come from, and the plan; written as a text line, a JSON
// object or a readable explanation.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "output.hpp"
#include "zarn_exchange/error.hpp"
#include "zarn_exchange/plan.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange::tool {

enum class OutputFormat { Text, Json };

struct Request {
    std::uint16_t sender;
    std::uint16_t receiver;
    std::uint32_t count;
    friend constexpr bool operator==(const Request&, const Request&) = default;
};

struct Transfer {
    Request request;
    std::uint16_t sender_physical;
    std::uint16_t receiver_physical;
    Plan plan;

    // The values the plan's delays were set from.
    [[nodiscard]] constexpr Timing timing() const noexcept {
        return route_timing(sender_physical, receiver_physical);
    }
};

// The planner's answer, with the tiles it was made from.
[[nodiscard]] inline std::expected<Transfer, ExchangeError>
plan_transfer(const Topology& topology, const Request& request) noexcept {
    auto plan = topology.point_to_point(request.sender, request.receiver, request.count);
    if (!plan) {
        return std::unexpected(plan.error());
    }
    // Both lookups succeeded inside the planner.
    const std::uint16_t sender = *topology.physical(request.sender);
    const std::uint16_t receiver = *topology.physical(request.receiver);
    return Transfer{request, sender, receiver, *plan};
}

// "0(0)->1(2) sender=[...] receiver=[...]\n", as the report prints it.
void write_transfer_text(Output& out, const Transfer& transfer) noexcept;

// One JSON object on one line: the request, the physical tiles, the timing
// and both rows as 8-digit hex strings. `explain` adds the tiles' rows and
// positions, the displacement and both rows decoded.
void write_transfer_json(Output& out, const Transfer& transfer, bool explain) noexcept;

// "S->R error=<rendering>\n".
void write_refusal_text(Output& out, const Request& request, const ExchangeError& error);

// {"sender_logical":S,"receiver_logical":R,"count":C,"error":"<rendering>"}
void write_refusal_json(Output& out, const Request& request, const ExchangeError& error);

// The readable account of a plan: tiles, route, timing, both rows decoded.
void write_explanation(Output& out, const Transfer& transfer);

// "cannot plan 0->0 (53 words): DuplicateTile".
std::string refusal_message(const Request& request, const ExchangeError& error);

// `text` as a JSON string, quotes included.
std::string json_string(std::string_view text);

}  // namespace zarn_exchange::tool
