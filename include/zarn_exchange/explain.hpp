/// @file
/// Everything a plan is made of, for one request: both tiles and where they
/// sit, the route and its timing, how the count and the rows were laid out,
/// and the plan or the refusal, with all that the checks had found before a
/// refusal. Topology::explain gives it; it runs the very checks and rules of
/// Topology::point_to_point, so it cannot tell another story than the words.
#pragma once

#include "zarn_exchange/detail/export.hpp"
#include "zarn_exchange/detail/language.hpp"
#ifdef ZARN_EXCHANGE_LANGUAGE_SUPPORTED

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "zarn_exchange/error.hpp"
#include "zarn_exchange/plan.hpp"
#include "zarn_exchange/tile.hpp"

namespace zarn_exchange {

/// A tile of a request: its logical and physical numbers and where it sits.
struct PlacedTile {
    std::uint16_t logical = 0;   ///< its number in the topology
    std::uint16_t physical = 0;  ///< the physical tile the topology places it on
    std::uint32_t row = 0;       ///< tile_row(physical)
    std::uint32_t position = 0;  ///< tile_position(physical)
    /// Equal when all members are.
    friend constexpr bool operator==(const PlacedTile&, const PlacedTile&) = default;
};

/// The tile with its row and position worked out from `physical`.
[[nodiscard]] constexpr PlacedTile place_tile(std::uint16_t logical,
                                              std::uint16_t physical) noexcept {
    return {logical, physical, tile_row(physical), tile_position(physical)};
}

/// A planned transfer with what its plain forms show besides the rows: where
/// both tiles sit and the timing the rows were made from. The planner gives
/// it at the cost of a plan (Topology::plan_transfer); an explanation holds it
/// too (PlanExplanation::transfer).
struct PlannedTransfer {
    PlacedTile sender{};    ///< the sending tile
    PlacedTile receiver{};  ///< the receiving tile
    Timing timing{};        ///< the timing the rows were made from
    Plan plan{};            ///< the rows
    /// Equal when all members are.
    friend constexpr bool operator==(const PlannedTransfer&, const PlannedTransfer&) = default;
};

/// The counts a receiver schedule covers: "1 to 51 words", "exactly 52 words",
/// "53 words and more".
[[nodiscard]] ZARN_EXCHANGE_API std::string schedule_counts(ReceiverSchedule schedule);

/// Everything the plan of one request is made of, as Topology::explain finds it.
struct PlanExplanation {
    /// The request.
    ///@{
    std::uint16_t sender_logical = 0;
    std::uint16_t receiver_logical = 0;
    std::uint32_t count = 0;
    std::size_t topology_tiles = 0;  ///< the topology knows logical tiles 0 to this less one
    ///@}

    /// Known once the tile has been looked up.
    ///@{
    std::optional<PlacedTile> sender{};
    std::optional<PlacedTile> receiver{};
    ///@}
    /// Known with both tiles, also when the start delay does not fit.
    std::optional<Timing> timing{};

    /// Known once every check has passed: how the rows were laid out.
    ///@{
    std::optional<CountSplit> split{};
    std::optional<std::int32_t> trailing_delay{};  ///< no delay word when negative
    std::optional<ReceiverSchedule> schedule{};
    std::array<WordRole, ROW_WORDS> sender_roles{};    ///< all Unused without a plan
    std::array<WordRole, ROW_WORDS> receiver_roles{};
    ///@}

    /// The plan, or the first failure of the checks.
    std::expected<Plan, ExchangeError> plan{};

    /// The plan with its tiles and timing, or the refusal.
    [[nodiscard]] constexpr std::expected<PlannedTransfer, ExchangeError>
    transfer() const noexcept {
        if (!plan) {
            return std::unexpected(plan.error());
        }
        // A plan is made only once both tiles and the timing are known.
        return PlannedTransfer{*sender, *receiver, *timing, *plan};
    }

    /// The refusal was a Tile error for the sender (else, for the receiver).
    [[nodiscard]] constexpr bool sender_not_found() const noexcept {
        return !plan && plan.error().is<ExchangeError::Tile>() && !sender;
    }
};

}  // namespace zarn_exchange

#endif  // ZARN_EXCHANGE_LANGUAGE_SUPPORTED
