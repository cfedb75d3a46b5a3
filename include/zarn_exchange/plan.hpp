// A point-to-point plan: the programs of the sending and the receiving tile,
// and their assembly from the physical numbers of the two tiles.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>

#include "zarn_exchange/error.hpp"
#include "zarn_exchange/route.hpp"
#include "zarn_exchange/words.hpp"

namespace zarn_exchange {

// Nine instruction words, filled from word 0 up; every word after the last
// one written is 0.
inline constexpr std::size_t ROW_WORDS = 9;
using Row = std::array<std::uint32_t, ROW_WORDS>;

struct Plan {
    Row sender;    // 3 to 5 words, then zeros
    Row receiver;  // always 7 words, then zeros
    friend constexpr bool operator==(const Plan&, const Plan&) = default;
};

// The receiver row starts with this word, ahead of OPENING_WORD.
inline constexpr std::uint32_t RECEIVER_LEAD_WORD = 0x00000001;

// A send word carries at most this many words; the rest follow in a send-off.
inline constexpr std::uint32_t MAX_PACKET_WORDS = 64;

// The start delays a plan accepts. -1 means "no start delay word"; the upper
// bound is the largest cycle count a delay word holds.
inline constexpr std::int32_t MIN_SENDER_DELAY = -1;
inline constexpr std::int32_t MAX_SENDER_DELAY = 0x7FFFF;

// The values from which a plan's delays are set, for one pair of physical
// tiles. They depend on the tiles alone, not on the count.
struct Timing {
    std::uint32_t direction;       // 1 or 2
    std::int32_t mux_time;         // time_to_mux(sender, receiver)
    std::int32_t sender_delay;     // 111 - mux_time
    std::uint32_t receiver_phase;  // twice the receiver's row
    friend constexpr bool operator==(const Timing&, const Timing&) = default;
};

// Read from the per-position route terms: the same values as direction() and
// time_to_mux() give, for the cost of two table reads.
[[nodiscard]] constexpr Timing route_timing(std::uint32_t sender,
                                            std::uint32_t receiver) noexcept {
    const RouteTerms& from = ROUTE_TERMS[sender % ROUTE_POSITIONS];
    const RouteTerms& to = ROUTE_TERMS[receiver % ROUTE_POSITIONS];
    const std::int32_t displacement = to.arrival - from.departure;
    const std::int32_t source_time = detail::same_region(sender, receiver)
                                         ? from.source_time_same_half
                                         : from.source_time_other_half;
    const std::int32_t mux_time = source_time - to.destination_time + detail::abs32(displacement);
    return Timing{
        .direction = displacement >= 1 ? DIRECTION_POSITIVE : DIRECTION_NEGATIVE,
        .mux_time = mux_time,
        .sender_delay = 111 - mux_time,
        .receiver_phase = (receiver / 64) * 2,
    };
}

[[nodiscard]] constexpr bool sender_delay_fits(const Timing& timing) noexcept {
    return timing.sender_delay >= MIN_SENDER_DELAY && timing.sender_delay <= MAX_SENDER_DELAY;
}

namespace detail {

// The rows of a transfer whose count passed validate_count and whose start
// delay fits. Built in the returned object itself, which callers return as
// it is, so that a plan is written once, where the caller wants it.
[[nodiscard]] constexpr std::expected<Plan, ExchangeError>
build_rows(const Timing& timing, std::uint32_t count) noexcept {
    std::expected<Plan, ExchangeError> result{};  // both rows all zeros
    Row& sender_row = result->sender;
    std::size_t cursor = 0;
    sender_row[cursor++] = OPENING_WORD;
    if (timing.sender_delay >= 0) {
        sender_row[cursor++] = delay(static_cast<std::uint32_t>(timing.sender_delay));
    }
    const std::uint32_t first_packet = std::min(count, MAX_PACKET_WORDS);
    const auto send = encode_send(first_packet - 1, timing.direction, 0);
    if (!send) {
        result = std::unexpected(send.error());
        return result;
    }
    sender_row[cursor++] = *send;
    if (count > MAX_PACKET_WORDS) {
        sender_row[cursor++] = send_off(count - (MAX_PACKET_WORDS + 1), timing.direction, 0);
    }
    // Exact: count is at most 4148 here.
    const std::int32_t trailing_delay =
        4 - timing.sender_delay - static_cast<std::int32_t>(count);
    if (trailing_delay >= 0) {
        sender_row[cursor++] = delay(static_cast<std::uint32_t>(trailing_delay));
    }
    sender_row[cursor] = CLOSING_WORD;

    // Short transfers put the xpic word before the pic word; from 52 words on
    // the pic word comes first.
    Row& receiver_row = result->receiver;
    receiver_row[0] = RECEIVER_LEAD_WORD;
    receiver_row[1] = OPENING_WORD;
    receiver_row[2] = delay_xpic(112, 0, 0);
    if (count <= 51) {
        receiver_row[3] = delay_xpic(count - 1, 0, 1600);
        receiver_row[4] = delay_pic(51 - count + timing.receiver_phase, 0, 0);
        receiver_row[5] = delay(count + 4);
    } else if (count == 52) {
        receiver_row[3] = delay_pic(timing.receiver_phase + 50, 0, 0);
        receiver_row[4] = delay_xpic(0, 0, 1600);
        receiver_row[5] = delay(56);
    } else {
        receiver_row[3] = delay_pic(timing.receiver_phase + 51, 0, 0);
        receiver_row[4] = delay_xpic(count - 53, 0, 1600);
        receiver_row[5] = delay(56);
    }
    receiver_row[6] = CLOSING_WORD;
    return result;
}

}  // namespace detail

// Assembles the plan of a transfer of `count` words between two physical
// tiles (widened to 32 bits). Checks, in this order: the count, then the
// sender delay. Tile lookups and the duplicate check belong to the caller
// (Topology::point_to_point).
[[nodiscard]] constexpr std::expected<Plan, ExchangeError>
assemble_plan(std::uint32_t sender, std::uint32_t receiver, std::uint32_t count) noexcept {
    if (auto valid = validate_count(count); !valid) {
        return std::unexpected(valid.error());
    }
    const Timing timing = route_timing(sender, receiver);
    if (!sender_delay_fits(timing)) {
        return std::unexpected(ExchangeError::Schedule{ExchangeError::SENDER_DELAY});
    }
    return detail::build_rows(timing, count);
}

}  // namespace zarn_exchange
