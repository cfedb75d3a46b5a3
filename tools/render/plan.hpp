// One request as the tool shows it: the plan line or the refusal as text, or
// as a JSON object. Every value shown comes from the library; nothing is
// worked out here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <string_view>

#include "text/forms.hpp"
#include "text/json.hpp"
#include "text/output_buffer.hpp"
#include "zarn_exchange/error.hpp"
#include "zarn_exchange/explain.hpp"
#include "zarn_exchange/format.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange::tool {

// What the plain text and JSON forms show of a request: the planner's plan
// or refusal and, with a plan, the physical tiles and (for JSON) the timing
// it was made from. Batch asks the planner for it directly, which costs half
// as much as an explanation; an explanation holds all of it too.
struct Answer {
    Request request;
    std::uint16_t sender_physical = 0;  // with a plan
    std::uint16_t receiver_physical = 0;
    Timing timing{};  // with a plan, when asked for
    std::expected<Plan, ExchangeError> plan;
};

[[nodiscard]] inline Answer answer_request(const Topology& topology, const Request& request,
                                           bool with_timing) noexcept {
    Answer answer{.request = request,
                  .plan = topology.point_to_point(request.sender_logical, request.receiver_logical,
                                                  request.count)};
    if (answer.plan) {
        // Both lookups succeeded inside the planner.
        answer.sender_physical = *topology.physical(request.sender_logical);
        answer.receiver_physical = *topology.physical(request.receiver_logical);
        if (with_timing) {
            answer.timing = route_timing(answer.sender_physical, answer.receiver_physical);
        }
    }
    return answer;
}

[[nodiscard]] Answer answer_of(const PlanExplanation& transfer) noexcept;

// "S->R error=<rendering>": a refused request, as its answer line and batch's
// summary of refusals name it.
void append_refusal(OutputBuffer& out, const Request& request, const ExchangeError& error);

// A plan: "0(0)->1(2) sender=[...] receiver=[...]\n", as the report prints it.
// A refusal: "S->R error=<rendering>\n".
void write_plan_line(OutputBuffer& out, const Answer& answer);

// Where a batch request came from, for its JSON object.
struct RequestSource {
    std::string_view file;   // the file's name as a JSON string, or empty
    std::uint64_t line = 0;  // 0: none
};

// {"name":"Schedule","value":"sender delay"}: an error as data. "value" is
// its payload: absent when it has none, the value of its one field, or an
// object of its named fields ({"cycles":70,"maximum":64}).
template <typename Text>
void write_error_object(JsonWriter<Text>& json, const ExchangeError& error) {
    json.open_object().member("name", error.name());
    visit_fields(error, [&json](const auto& /*payload*/, const auto&... field) {
        if constexpr (sizeof...(field) == 1) {
            (json.member("value", field.second), ...);
        } else if constexpr (sizeof...(field) > 1) {
            json.key("value").open_object();
            (json.member(field.first, field.second), ...);
            json.close_object();
        }
    });
    json.close_object();
}

// The members of an answer's JSON object, in their documented order: the
// request's source, the request, and then the physical tiles, the timing and
// both rows as 8-digit hex strings for a plan, or for a refusal "error", its
// rendering, and "exchange_error", the same as data.
template <typename Text>
[[gnu::always_inline]] constexpr void
write_answer_members(JsonWriter<Text>& json, const Answer& answer, std::uint64_t line = 0) {
    if (line != 0) {
        json.member(LINE_KEY, line);
    }
    json.member(TILE_KEYS[0], answer.request.sender_logical)
        .member(TILE_KEYS[2], answer.request.receiver_logical)
        .member("count", answer.request.count);
    if (!answer.plan) {
        json.member(ERROR_KEY, to_string(answer.plan.error()));
        json.key("exchange_error");
        write_error_object(json, answer.plan.error());
        return;
    }
    const Timing& timing = answer.timing;
    json.member(TILE_KEYS[1], answer.sender_physical)
        .member(TILE_KEYS[3], answer.receiver_physical)
        .member("direction", timing.direction)
        .member("mux_time", timing.mux_time)
        .member("sender_delay", timing.sender_delay)
        .member("receiver_phase", timing.receiver_phase);
    json.key("sender").words(answer.plan->sender);
    json.key("receiver").words(answer.plan->receiver);
}

// The longest plan object with its line feed: every number at its widest.
inline constexpr std::size_t MAX_PLAN_JSON_LENGTH = [] {
    constexpr std::uint16_t WIDEST_TILE = std::numeric_limits<std::uint16_t>::max();
    constexpr std::uint32_t WIDEST_UNSIGNED = std::numeric_limits<std::uint32_t>::max();
    constexpr std::int32_t WIDEST_SIGNED = std::numeric_limits<std::int32_t>::min();
    const Answer widest{.request = {WIDEST_TILE, WIDEST_TILE, WIDEST_UNSIGNED},
                        .sender_physical = WIDEST_TILE,
                        .receiver_physical = WIDEST_TILE,
                        .timing = {.displacement = WIDEST_SIGNED,
                                   .direction = WIDEST_UNSIGNED,
                                   .mux_time = WIDEST_SIGNED,
                                   .sender_delay = WIDEST_SIGNED,
                                   .receiver_phase = WIDEST_UNSIGNED},
                        .plan = Plan{}};
    std::array<char, 1024> buffer{};
    CharCursor cursor{buffer.data()};
    JsonWriter json(cursor);
    json.open_object();
    write_answer_members(json, widest, std::numeric_limits<std::uint64_t>::max());
    json.close_object();
    cursor.push_back('\n');
    return static_cast<std::size_t>(cursor.at - buffer.data());
}();

// One JSON object on one line: the answer's members, after the file and line
// of a batch request.
void write_plan_json(OutputBuffer& out, const Answer& answer, const RequestSource& source = {});

}  // namespace zarn_exchange::tool
