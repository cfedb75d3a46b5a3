// One request as the tool shows it: the plan line or the refusal, as text or
// as a JSON object, the readable explanation of what the plan is made of,
// and the message of a refusal. Every value shown comes from the library's
// explanation of the request (Topology::explain); nothing is worked out here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "output.hpp"
#include "zarn_exchange/error.hpp"
#include "zarn_exchange/explain.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange::tool {

enum class OutputFormat { Text, Json };

struct Request {
    std::uint16_t sender;
    std::uint16_t receiver;
    std::uint32_t count;
    friend constexpr bool operator==(const Request&, const Request&) = default;
};

// The planner's answer, with everything it is made of.
[[nodiscard]] inline PlanExplanation plan_request(const Topology& topology,
                                                  const Request& request) noexcept {
    return topology.explain(request.sender, request.receiver, request.count);
}

// What the plain text and JSON forms show of a request: the planner's plan
// or refusal and, with a plan, the physical tiles and (for JSON) the timing
// it was made from. Batch asks the planner for it directly, which costs half
// as much as an explanation; an explanation holds all of it too.
struct Answer {
    Request request;
    std::uint16_t sender_physical = 0;  // with a plan
    std::uint16_t receiver_physical = 0;
    Timing timing{};                    // with a plan, when asked for
    std::expected<Plan, ExchangeError> plan;
};

[[nodiscard]] inline Answer answer_request(const Topology& topology, const Request& request,
                                           bool with_timing) noexcept {
    Answer answer{.request = request,
                  .plan = topology.point_to_point(request.sender, request.receiver, request.count)};
    if (answer.plan) {
        // Both lookups succeeded inside the planner.
        answer.sender_physical = *topology.physical(request.sender);
        answer.receiver_physical = *topology.physical(request.receiver);
        if (with_timing) {
            answer.timing = route_timing(answer.sender_physical, answer.receiver_physical);
        }
    }
    return answer;
}

[[nodiscard]] Answer answer_of(const PlanExplanation& transfer) noexcept;

// A plan: "0(0)->1(2) sender=[...] receiver=[...]\n", as the report prints it.
// A refusal: "S->R error=<rendering>\n".
void write_transfer_text(Output& out, const Answer& answer);

// Where a batch request came from, for its JSON object.
struct RequestSource {
    std::string_view file_member;  // `"file":"a.txt",`, or empty
    std::uint64_t line = 0;        // 0: none
};

// One JSON object on one line. A plan: the request, the physical tiles, the
// timing and both rows as 8-digit hex strings. A refusal: the request and
// "error". A batch request's source comes first.
void write_transfer_json(Output& out, const Answer& answer, const RequestSource& source = {});

// The same object with what the explanation holds besides: the tiles' rows
// and positions, the route, how the rows were laid out and both rows decoded
// for a plan; the values found before a refusal, and the limit it broke.
void write_explained_json(Output& out, const PlanExplanation& transfer);

// The readable account after the text line: tiles, route, timing, the
// count's split and schedule, and both rows decoded with where each word
// and operand comes from; for a refusal, what was found before it.
void write_explanation(Output& out, const PlanExplanation& transfer);

// What a refusal means and the limit it broke, then its rendering:
//   cannot plan 0->1472 (53 words): receiver 1472 is not in the topology
//   (logical 0 to 1471): Tile(1472)
std::string refusal_message(const PlanExplanation& transfer);

// "count 0 is outside 1 to 4148".
std::string count_refusal(std::uint32_t count);
// "receiver 1472 is not in the topology (logical 0 to 1471)".
std::string missing_tile(std::string_view role, std::uint16_t logical, std::size_t topology_tiles);

// `text` as a JSON string, quotes included; bytes that are not well-formed
// UTF-8 become U+FFFD.
std::string json_string(std::string_view text);

}  // namespace zarn_exchange::tool
