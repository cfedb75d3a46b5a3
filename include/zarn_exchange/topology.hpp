// Tile numbering of the K410 layout and the topology that maps logical tiles
// to physical ones and plans transfers between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "zarn_exchange/error.hpp"
#include "zarn_exchange/plan.hpp"

namespace zarn_exchange {

// The K410 layout: 23 rows of 64 positions. A physical tile number is
// row * 64 + position.
inline constexpr std::uint16_t K410_TILES = 1472;
inline constexpr std::uint16_t K410_ROWS = 23;
inline constexpr std::uint16_t TILES_PER_ROW = 64;

// Logical tiles 2k and 2k+1 share a row, two positions apart; 23 such pairs
// make a block that fills one column pair {c, c+2} of every row, even blocks
// running down the rows and odd blocks back up. One-to-one onto 0..1471 for
// logical 0..1471; defined (but no longer a layout tile) for every u16.
[[nodiscard]] constexpr std::uint16_t k410_logical_to_physical(std::uint16_t logical) noexcept {
    const unsigned pair = logical >> 1U;
    const unsigned lane = logical & 1U;
    const unsigned block = pair / K410_ROWS;
    unsigned row = pair % K410_ROWS;
    if ((block & 1U) != 0) {
        row = (K410_ROWS - 1U) - row;
    }
    const unsigned column = (block / 2U) * 4U + (block & 1U);
    // At most 4255 (for logical 65459): always fits 16 bits.
    return static_cast<std::uint16_t>(row * TILES_PER_ROW + column + lane * 2U);
}

// Owns a logical-to-physical table and answers lookups and plans over it.
// Only read after construction, so any number of threads may share one.
class Topology {
public:
    // A table given directly: entry i is the physical tile of logical tile i.
    // Entries are used as stored; none is checked.
    explicit Topology(std::vector<std::uint16_t> logical_to_physical) noexcept
        : logical_to_physical_(std::move(logical_to_physical)) {}

    // The K410 layout: 1472 tiles numbered by k410_logical_to_physical.
    [[nodiscard]] static Topology k410();

    // The number of logical tiles the topology knows.
    [[nodiscard]] std::size_t size() const noexcept { return logical_to_physical_.size(); }

    [[nodiscard]] std::span<const std::uint16_t> logical_to_physical() const noexcept {
        return logical_to_physical_;
    }

    // The physical tile of `logical`, or Tile(logical) past the end of the table.
    [[nodiscard]] std::expected<std::uint16_t, ExchangeError>
    physical(std::uint16_t logical) const noexcept {
        if (logical < logical_to_physical_.size()) {
            return logical_to_physical_[logical];
        }
        return std::unexpected(ExchangeError::Tile{logical});
    }

    // Plans a transfer of `count` words. Checks, first failure returned:
    // Count (outside 1..4148), DuplicateTile (same logical tiles), Tile of the
    // sender, Tile of the receiver, Schedule("sender delay") (start delay
    // outside -1..524287). Offers a DEBUG event to the diagnostics facility
    // for each plan made; allocates nothing.
    [[nodiscard]] std::expected<Plan, ExchangeError>
    point_to_point(std::uint16_t sender_logical, std::uint16_t receiver_logical,
                   std::uint32_t count) const noexcept;

    friend bool operator==(const Topology&, const Topology&) = default;

private:
    std::vector<std::uint16_t> logical_to_physical_;
};

}  // namespace zarn_exchange
