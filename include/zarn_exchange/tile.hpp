/// @file
/// Physical tile numbers: where a tile sits, and how far the exchange reaches.
///
/// A physical tile is row * 64 + position. The route geometry reads bits 0..5
/// (the position) and bits 6..10 (the row, 0 to 31) of a tile and ignores the
/// rest, so it tells exactly EXCHANGE_TILES tiles apart: tile 2048 + t is timed
/// as tile t. Within that reach the receiver phase is at most 62, so every
/// operand a plan derives from a tile fits its field.
#pragma once

#include "zarn_exchange/detail/language.hpp"
#ifdef ZARN_EXCHANGE_LANGUAGE_SUPPORTED

#include <cstdint>

namespace zarn_exchange {

/// The positions of a row: a physical tile is row * TILES_PER_ROW + position.
inline constexpr std::uint16_t TILES_PER_ROW = 64;

/// Physical tiles 0 to 2047: 32 rows of 64 positions.
inline constexpr std::uint32_t EXCHANGE_TILES = 2048;

/// The row of a physical tile: 0 to 31 within the exchange's reach.
[[nodiscard]] constexpr std::uint32_t tile_row(std::uint32_t physical) noexcept {
    return physical / TILES_PER_ROW;
}

/// The position of a physical tile within its row: 0 to 63.
[[nodiscard]] constexpr std::uint32_t tile_position(std::uint32_t physical) noexcept {
    return physical % TILES_PER_ROW;
}

/// Whether a physical tile is within the exchange's reach: below EXCHANGE_TILES.
[[nodiscard]] constexpr bool within_exchange(std::uint32_t physical) noexcept {
    return physical < EXCHANGE_TILES;
}

/// The tile the route geometry sees: the same row and position, for any
/// number, with the bits it ignores cleared.
[[nodiscard]] constexpr std::uint32_t routed_tile(std::uint32_t physical) noexcept {
    return physical % EXCHANGE_TILES;
}

}  // namespace zarn_exchange

#endif  // ZARN_EXCHANGE_LANGUAGE_SUPPORTED
