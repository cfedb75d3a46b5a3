/// @file
/// Route geometry between two physical tiles: the signed displacement, the
/// direction code of the send instructions, and the mux time from which the
/// sender's start delay is derived. Pure and total: every pair has a result.
///
/// The functions read a tile's position (bits 0..5) and its row within the
/// exchange's reach (bits 6..10); the bits above are ignored.
#pragma once

#include "zarn_exchange/detail/language.hpp"
#ifdef ZARN_EXCHANGE_LANGUAGE_SUPPORTED

#include <array>
#include <cstddef>
#include <cstdint>

#include "zarn_exchange/tile.hpp"

namespace zarn_exchange {

/// Direction codes of the send instructions.
///@{
inline constexpr std::uint32_t DIRECTION_POSITIVE = 1;
inline constexpr std::uint32_t DIRECTION_NEGATIVE = 2;
///@}

namespace detail {

/// Which group of four positions a tile sits in (0..15).
[[nodiscard]] constexpr std::int32_t raw_column(std::uint32_t tile) noexcept {
    return static_cast<std::int32_t>(tile_position(tile) >> 2);
}

/// Groups 8..15 mirror groups 7..0: the folded value lies in 0..7.
[[nodiscard]] constexpr std::int32_t fold(std::int32_t raw) noexcept {
    return raw <= 7 ? raw : raw ^ 0xF;
}

[[nodiscard]] constexpr std::int32_t abs32(std::int32_t value) noexcept {
    return value < 0 ? -value : value;
}

/// Four times the folded column: 0, 4, ..., 28.
[[nodiscard]] constexpr std::int32_t edge(std::uint32_t tile) noexcept {
    const std::int32_t raw = raw_column(tile);
    return raw <= 7 ? raw * 4 : (raw * 4) ^ 0x3C;
}

/// The row as the route sees it: 0..31.
[[nodiscard]] constexpr std::int32_t route_row(std::uint32_t tile) noexcept {
    return static_cast<std::int32_t>(tile_row(routed_tile(tile)));
}

/// Which half of its row a tile sits in: positions 0..31 or 32..63.
[[nodiscard]] constexpr std::uint32_t half(std::uint32_t tile) noexcept {
    return tile_position(tile) / (TILES_PER_ROW / 2);
}

/// As half(source) == half(destination), in the form the compiler vectorises
/// best.
[[nodiscard]] constexpr bool same_region(std::uint32_t source, std::uint32_t destination) noexcept {
    return ((tile_position(source) ^ tile_position(destination)) & (TILES_PER_ROW / 2)) == 0;
}

// The route of a pair splits into terms of one tile each:
//   displacement = arrival(destination) - departure(source)
//   time_to_mux  = source_time(source, same_region) - destination_time(destination)
//                  + |displacement|
// which lets the planner read them from a per-position table (ROUTE_TERMS).

/// Six times the mux column a tile sends through: 0..48.
[[nodiscard]] constexpr std::int32_t departure(std::uint32_t source) noexcept {
    const std::int32_t raw = raw_column(source);
    const auto odd = static_cast<std::int32_t>(tile_position(source) & 1);
    return (fold(raw) + ((raw >> 3) ^ odd)) * 6;
}

/// Six times the folded column of a tile, plus the increment of its lane
/// within its group of four: 1..47.
[[nodiscard]] constexpr std::int32_t arrival(std::uint32_t destination) noexcept {
    const std::int32_t raw = raw_column(destination);
    const std::uint32_t lane = tile_position(destination) & 3;
    const std::uint32_t side = half(destination);
    std::int32_t increment = 0;
    if (lane >= 2) {
        increment = side == (lane & 1) ? 2 : 4;
    } else {
        increment = side == lane ? 1 : 5;
    }
    return fold(raw) * 6 + increment;
}

/// The sender's share of the mux time, toward a receiver in the same half of
/// the row or the other: -30..83.
[[nodiscard]] constexpr std::int32_t source_time(std::uint32_t source, bool same_half) noexcept {
    const std::uint32_t position = tile_position(source);
    const auto low = static_cast<std::int32_t>((position >> 2) & 7);
    const auto local = static_cast<std::int32_t>(((position >> 2) & 8) | ((position >> 3) & 3));
    const std::int32_t turn = same_half ? low + 1 : 16 - low;
    return local + ((low >> 1) ^ 3) + edge(source) + turn + route_row(source) * 2 - 34;
}

/// The receiver's share of the mux time, subtracted: 0..98.
[[nodiscard]] constexpr std::int32_t destination_time(std::uint32_t destination) noexcept {
    return raw_column(destination) + edge(destination) + route_row(destination) * 2;
}

}  // namespace detail

/// Never 0 and never a multiple of 3; on the K410 layout it lies in -47..47.
/// Reads only bits 0..5 of either tile.
[[nodiscard]] constexpr std::int32_t route_displacement(std::uint32_t source,
                                                        std::uint32_t destination) noexcept {
    return detail::arrival(destination) - detail::departure(source);
}

/// DIRECTION_POSITIVE (1) for a positive displacement, DIRECTION_NEGATIVE (2)
/// otherwise.
[[nodiscard]] constexpr std::uint32_t direction(std::uint32_t source,
                                                std::uint32_t destination) noexcept {
    return route_displacement(source, destination) >= 1 ? DIRECTION_POSITIVE : DIRECTION_NEGATIVE;
}

/// On the K410 layout it lies in -78..112; for any inputs in -96..130.
[[nodiscard]] constexpr std::int32_t time_to_mux(std::uint32_t source,
                                                 std::uint32_t destination) noexcept {
    return detail::source_time(source, detail::same_region(source, destination)) -
           detail::destination_time(destination) +
           detail::abs32(route_displacement(source, destination));
}

namespace detail {

/// The route terms of one tile (see above).
struct RouteTerms {
    std::int8_t departure;
    std::int8_t arrival;
    std::int8_t source_time_same_half;
    std::int8_t source_time_other_half;
    std::int8_t destination_time;
};

/// Each term lies well within -128..127 (see the ranges above).
[[nodiscard]] constexpr RouteTerms route_terms(std::uint32_t tile) noexcept {
    return RouteTerms{
        .departure = static_cast<std::int8_t>(departure(tile)),
        .arrival = static_cast<std::int8_t>(arrival(tile)),
        .source_time_same_half = static_cast<std::int8_t>(source_time(tile, true)),
        .source_time_other_half = static_cast<std::int8_t>(source_time(tile, false)),
        .destination_time = static_cast<std::int8_t>(destination_time(tile)),
    };
}

/// The terms of every tile the route functions tell apart, ready for the
/// planner: index it with routed_tile().
inline constexpr std::array<RouteTerms, EXCHANGE_TILES> ROUTE_TERMS = [] {
    std::array<RouteTerms, EXCHANGE_TILES> table{};
    for (std::uint32_t tile = 0; tile < EXCHANGE_TILES; ++tile) {
        table[tile] = route_terms(tile);
    }
    return table;
}();

}  // namespace detail

}  // namespace zarn_exchange

#endif  // ZARN_EXCHANGE_LANGUAGE_SUPPORTED
