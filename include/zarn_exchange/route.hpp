// Route geometry between two physical tiles: the signed displacement, the
// direction code of the send instructions, and the mux time from which the
// sender's start delay is derived. Pure and total: every pair has a result.
//
// A physical tile number holds the position within its row in bits 0..5 and
// the row in bits 6..10; bits 11 and up are ignored here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zarn_exchange {

// Direction codes of the send instructions.
inline constexpr std::uint32_t DIRECTION_POSITIVE = 1;
inline constexpr std::uint32_t DIRECTION_NEGATIVE = 2;

namespace detail {

// Bits 2..5 of a tile: which group of four positions it sits in (0..15).
[[nodiscard]] constexpr std::int32_t raw_column(std::uint32_t tile) noexcept {
    return static_cast<std::int32_t>((tile >> 2) & 0xF);
}

// Groups 8..15 mirror groups 7..0: the folded value lies in 0..7.
[[nodiscard]] constexpr std::int32_t fold(std::int32_t raw) noexcept {
    return raw <= 7 ? raw : raw ^ 0xF;
}

[[nodiscard]] constexpr std::int32_t abs32(std::int32_t value) noexcept {
    return value < 0 ? -value : value;
}

// Four times the folded column: 0, 4, ..., 28.
[[nodiscard]] constexpr std::int32_t edge(std::uint32_t tile) noexcept {
    const std::int32_t raw = raw_column(tile);
    return raw <= 7 ? raw * 4 : (raw * 4) ^ 0x3C;
}

// Bits 6..10: the row.
[[nodiscard]] constexpr std::int32_t row_bits(std::uint32_t tile) noexcept {
    return static_cast<std::int32_t>((tile >> 6) & 0x1F);
}

// Bit 5 tells which half of its row a tile sits in.
[[nodiscard]] constexpr bool same_region(std::uint32_t source, std::uint32_t destination) noexcept {
    return ((source ^ destination) & 0x20) == 0;
}

// The route of a pair splits into terms of one tile each:
//   displacement = arrival(destination) - departure(source)
//   time_to_mux  = source_time(source, same_region) - destination_time(destination)
//                  + |displacement|
// which lets the planner read them from a per-position table (ROUTE_TERMS).

// Six times the mux column a tile sends through: 0..48.
[[nodiscard]] constexpr std::int32_t departure(std::uint32_t source) noexcept {
    const std::int32_t raw = raw_column(source);
    return (fold(raw) + ((raw >> 3) ^ static_cast<std::int32_t>(source & 1))) * 6;
}

// Six times the folded column of a tile, plus the increment of its lane
// within its group of four: 1..47.
[[nodiscard]] constexpr std::int32_t arrival(std::uint32_t destination) noexcept {
    const std::int32_t raw = raw_column(destination);
    const std::uint32_t lane = destination & 3;
    const std::int32_t half = raw >> 3;
    std::int32_t increment = 0;
    if (lane >= 2) {
        increment = half == static_cast<std::int32_t>(destination & 1) ? 2 : 4;
    } else {
        increment = half == static_cast<std::int32_t>(lane) ? 1 : 5;
    }
    return fold(raw) * 6 + increment;
}

// The sender's share of the mux time, toward a receiver in the same half of
// the row or the other: -30..83.
[[nodiscard]] constexpr std::int32_t source_time(std::uint32_t source, bool same_half) noexcept {
    const std::int32_t low = static_cast<std::int32_t>((source >> 2) & 7);
    const std::int32_t local =
        static_cast<std::int32_t>(((source >> 2) & 8) | ((source >> 3) & 3));
    const std::int32_t turn = same_half ? low + 1 : 16 - low;
    return local + ((low >> 1) ^ 3) + edge(source) + turn + row_bits(source) * 2 - 34;
}

// The receiver's share of the mux time, subtracted: 0..98.
[[nodiscard]] constexpr std::int32_t destination_time(std::uint32_t destination) noexcept {
    return raw_column(destination) + edge(destination) + row_bits(destination) * 2;
}

}  // namespace detail

// Never 0 and never a multiple of 3; on the K410 layout it lies in -47..47.
// Reads only bits 0..5 of either tile.
[[nodiscard]] constexpr std::int32_t route_displacement(std::uint32_t source,
                                                        std::uint32_t destination) noexcept {
    return detail::arrival(destination) - detail::departure(source);
}

// DIRECTION_POSITIVE (1) for a positive displacement, DIRECTION_NEGATIVE (2)
// otherwise.
[[nodiscard]] constexpr std::uint32_t direction(std::uint32_t source,
                                                std::uint32_t destination) noexcept {
    return route_displacement(source, destination) >= 1 ? DIRECTION_POSITIVE
                                                        : DIRECTION_NEGATIVE;
}

// On the K410 layout it lies in -78..112; for any inputs in -96..130.
[[nodiscard]] constexpr std::int32_t time_to_mux(std::uint32_t source,
                                                 std::uint32_t destination) noexcept {
    return detail::source_time(source, detail::same_region(source, destination)) -
           detail::destination_time(destination) +
           detail::abs32(route_displacement(source, destination));
}

// The route functions read bits 0..10 of a tile; the terms of every such
// position, ready for the planner.
inline constexpr std::size_t ROUTE_POSITIONS = 2048;

struct RouteTerms {
    std::int8_t departure;
    std::int8_t arrival;
    std::int8_t source_time_same_half;
    std::int8_t source_time_other_half;
    std::int8_t destination_time;
};

// Each term lies well within -128..127 (see the ranges above).
[[nodiscard]] constexpr RouteTerms route_terms(std::uint32_t tile) noexcept {
    return RouteTerms{
        .departure = static_cast<std::int8_t>(detail::departure(tile)),
        .arrival = static_cast<std::int8_t>(detail::arrival(tile)),
        .source_time_same_half = static_cast<std::int8_t>(detail::source_time(tile, true)),
        .source_time_other_half = static_cast<std::int8_t>(detail::source_time(tile, false)),
        .destination_time = static_cast<std::int8_t>(detail::destination_time(tile)),
    };
}

inline constexpr std::array<RouteTerms, ROUTE_POSITIONS> ROUTE_TERMS = [] {
    std::array<RouteTerms, ROUTE_POSITIONS> table{};
    for (std::uint32_t tile = 0; tile < ROUTE_POSITIONS; ++tile) {
        table[tile] = route_terms(tile);
    }
    return table;
}();

}  // namespace zarn_exchange
