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

// A request and what the planner made of it, as the plain text and JSON
// forms show it: the plan with its tiles and timing, or the refusal. Batch
// asks the planner for it directly, at the cost of a plan (half that of an
// explanation); an explanation holds it too.
struct Answer {
    Request request;
    std::expected<PlannedTransfer, ExchangeError> transfer;
};

[[nodiscard]] inline Answer answer_request(const Topology& topology,
                                           const Request& request) noexcept {
    return {request, topology.plan_transfer(request.sender_logical, request.receiver_logical,
                                            request.count)};
}

[[nodiscard]] constexpr Answer answer_of(const PlanExplanation& transfer) noexcept {
    return {{transfer.sender_logical, transfer.receiver_logical, transfer.count},
            transfer.transfer()};
}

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

// Opens a batch answer's JSON object at its "file" member, the file's name
// already a JSON string, when it has one (else leaves the object to its
// writer), and says where the JsonWriter of its other members starts.
JsonStart open_answer_object(OutputBuffer& out, std::string_view file_json);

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
write_request_members(JsonWriter<Text>& json, const Request& request, std::uint64_t line) {
    if (line != 0) {
        json.member(LINE_KEY, line);
    }
    json.member(TILE_KEYS[0], request.sender_logical)
        .member(TILE_KEYS[2], request.receiver_logical)
        .member("count", request.count);
}

// A plan's members, apart so that a writer at a cursor, which writes only
// plans, keeps its state in registers: nothing takes its address.
template <typename Text>
[[gnu::always_inline]] constexpr void
write_plan_members(JsonWriter<Text>& json, const Request& request, const PlannedTransfer& transfer,
                   std::uint64_t line = 0) {
    write_request_members(json, request, line);
    const Timing& timing = transfer.timing;
    json.member(TILE_KEYS[1], transfer.sender.physical)
        .member(TILE_KEYS[3], transfer.receiver.physical)
        .member("direction", timing.direction)
        .member("mux_time", timing.mux_time)
        .member("sender_delay", timing.sender_delay)
        .member("receiver_phase", timing.receiver_phase);
    json.key("sender").words(transfer.plan.sender);
    json.key("receiver").words(transfer.plan.receiver);
}

template <typename Text>
constexpr void write_answer_members(JsonWriter<Text>& json, const Answer& answer,
                                    std::uint64_t line = 0) {
    if (answer.transfer) {
        write_plan_members(json, answer.request, *answer.transfer, line);
        return;
    }
    write_request_members(json, answer.request, line);
    json.member(ERROR_KEY, to_string(answer.transfer.error()));
    json.key("exchange_error");
    write_error_object(json, answer.transfer.error());
}

// The longest plan object with its line feed: every number at its widest.
inline constexpr std::size_t MAX_PLAN_JSON_LENGTH = [] {
    constexpr std::uint16_t WIDEST_TILE = std::numeric_limits<std::uint16_t>::max();
    constexpr std::uint32_t WIDEST_UNSIGNED = std::numeric_limits<std::uint32_t>::max();
    constexpr std::int32_t WIDEST_SIGNED = std::numeric_limits<std::int32_t>::min();
    constexpr PlacedTile WIDEST_PLACE{WIDEST_TILE, WIDEST_TILE, WIDEST_UNSIGNED, WIDEST_UNSIGNED};
    const Answer widest{.request = {WIDEST_TILE, WIDEST_TILE, WIDEST_UNSIGNED},
                        .transfer = PlannedTransfer{.sender = WIDEST_PLACE,
                                                    .receiver = WIDEST_PLACE,
                                                    .timing = {.displacement = WIDEST_SIGNED,
                                                               .direction = WIDEST_UNSIGNED,
                                                               .mux_time = WIDEST_SIGNED,
                                                               .sender_delay = WIDEST_SIGNED,
                                                               .receiver_phase = WIDEST_UNSIGNED},
                                                    .plan = Plan{}}};
    std::array<char, 1024> buffer{};
    JsonWriter json(CharCursor{buffer.data()});
    json.open_object();
    write_plan_members(json, widest.request, *widest.transfer,
                       std::numeric_limits<std::uint64_t>::max());
    json.close_object();
    json.end_line();
    return static_cast<std::size_t>(json.end() - buffer.data());
}();

// One JSON object on one line: the answer's members, after the file and line
// of a batch request.
void write_plan_json(OutputBuffer& out, const Answer& answer, const RequestSource& source = {});

}  // namespace zarn_exchange::tool
