// Route geometry between two physical tiles: the signed displacement, the
// direction code of the send instructions, and the mux time from which the
// sender's start delay is derived. Pure and total: every pair has a result.
//
// A physical tile number holds the position within its row in bits 0..5 and
// the row in bits 6..10; bits 11 and up are ignored here.
#pragma once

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

}  // namespace detail

// Never 0 and never a multiple of 3; on the K410 layout it lies in -47..47.
// Reads only bits 0..5 of either tile.
[[nodiscard]] constexpr std::int32_t route_displacement(std::uint32_t source,
                                                        std::uint32_t destination) noexcept {
    const std::int32_t source_raw = detail::raw_column(source);
    const std::int32_t destination_raw = detail::raw_column(destination);
    const std::int32_t source_column = detail::fold(source_raw);
    const std::int32_t destination_column = detail::fold(destination_raw);
    const std::int32_t source_mux =
        source_column + ((source_raw >> 3) ^ static_cast<std::int32_t>(source & 1));
    const std::int32_t base = (destination_column - source_mux) * 6;

    const std::uint32_t destination_lane = destination & 3;
    const std::int32_t destination_half = destination_raw >> 3;
    std::int32_t increment = 0;
    if (destination_lane >= 2) {
        increment = destination_half == static_cast<std::int32_t>(destination & 1) ? 2 : 4;
    } else {
        increment = destination_half == static_cast<std::int32_t>(destination_lane) ? 1 : 5;
    }
    return base + increment;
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
    const std::int32_t source_raw = detail::raw_column(source);
    const std::int32_t destination_raw = detail::raw_column(destination);
    const std::int32_t source_low = static_cast<std::int32_t>((source >> 2) & 7);
    const std::int32_t displacement = route_displacement(source, destination);

    // Four times the folded columns: 0, 4, ..., 28.
    const std::int32_t source_edge = source_raw <= 7 ? source_raw * 4 : (source_raw * 4) ^ 0x3C;
    const std::int32_t destination_edge =
        destination_raw <= 7 ? destination_raw * 4 : (destination_raw * 4) ^ 0x3C;

    const std::int32_t local = static_cast<std::int32_t>(((source >> 2) & 8) | ((source >> 3) & 3));
    const std::int32_t crossing = local - destination_raw + ((source_low >> 1) ^ 3);
    const bool same_region = ((source ^ destination) & 0x20) == 0;
    const std::int32_t turn = same_region ? source_low + 1 : 16 - source_low;
    const std::int32_t group_delta = (static_cast<std::int32_t>((source >> 6) & 0x1F) -
                                      static_cast<std::int32_t>((destination >> 6) & 0x1F)) *
                                     2;

    return crossing + source_edge + turn - destination_edge + group_delta +
           detail::abs32(displacement) - 34;
}

}  // namespace zarn_exchange
