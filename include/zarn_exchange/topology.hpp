/// @file
/// Tile numbering of the K410 layout and the topology that maps logical tiles
/// to physical ones and plans transfers between them.
#pragma once

#include "zarn_exchange/detail/export.hpp"
#include "zarn_exchange/detail/language.hpp"
#ifdef ZARN_EXCHANGE_LANGUAGE_SUPPORTED

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zarn_exchange/check.hpp"
#include "zarn_exchange/error.hpp"
#include "zarn_exchange/explain.hpp"
#include "zarn_exchange/plan.hpp"
#include "zarn_exchange/tile.hpp"

namespace zarn_exchange {

/// The K410 layout: 23 rows of 64 positions.
///@{
inline constexpr std::uint16_t K410_TILES = 1472;
inline constexpr std::uint16_t K410_ROWS = 23;
///@}

/// The extremes of the route between K410 tiles, over every ordered pair of
/// them (the tests go over all pairs).
///@{
inline constexpr std::int32_t K410_MIN_DISPLACEMENT = -47;
inline constexpr std::int32_t K410_MAX_DISPLACEMENT = 47;
inline constexpr std::int32_t K410_MIN_MUX_TIME = -78;
inline constexpr std::int32_t K410_MAX_MUX_TIME = 112;
///@}

/// Logical tiles 2k and 2k+1 share a row, two positions apart; 23 such pairs
/// make a block that fills one column pair {c, c+2} of every row, even blocks
/// running down the rows and odd blocks back up. One-to-one onto 0..1471 for
/// logical 0..1471; defined (but no longer a layout tile) for every u16.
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

/// Why Topology::from_table refuses a table: the first entry that breaks a
/// rule, in table order.
struct TopologyError {
    /// The rule the entry breaks.
    enum class Reason : std::uint8_t {
        BeyondReach,  ///< the physical tile is not within the exchange's reach
        Repeated,     ///< an earlier entry gives the same physical tile
        NoTiles,      ///< the table is empty: index, physical and first_index are 0
    };
    Reason reason;             ///< the rule the entry breaks
    std::size_t index;         ///< the entry, that is the logical tile it places
    std::uint16_t physical;    ///< its value
    std::size_t first_index;   ///< Repeated: the earlier entry; else equal to index
    /// Equal when all members are.
    friend constexpr bool operator==(const TopologyError&, const TopologyError&) = default;
};

/// How messages say that a physical tile lies outside the exchange's reach:
/// "beyond the exchange's reach (physical tiles 0 to 2047)".
[[nodiscard]] ZARN_EXCHANGE_API std::string beyond_reach_text();

/// One readable line:
///
///     entry 1: physical tile 4000 is beyond the exchange's reach (physical tiles 0 to 2047)
///     entry 2: physical tile 0 is already the tile of entry 0
///     no tiles: a table must give the physical tile of logical tile 0 at least
///@{
[[nodiscard]] ZARN_EXCHANGE_API std::string to_string(const TopologyError& error);
ZARN_EXCHANGE_API std::ostream& operator<<(std::ostream& out, const TopologyError& error);
///@}

/// One request of a bulk plan: `count` words from one logical tile to another.
struct Request {
    std::uint16_t sender_logical;    ///< the sending tile
    std::uint16_t receiver_logical;  ///< the receiving tile
    std::uint32_t count;             ///< the words to send
    /// Equal when all members are.
    friend constexpr bool operator==(const Request&, const Request&) = default;
};

/// Owns a logical-to-physical table and answers lookups and plans over it.
/// Only read after construction, so any number of threads may share one.
class Topology {
public:
    /// A table given directly: entry i is the physical tile of logical tile i.
    /// Entries are used as stored; none is checked. A tile beyond the
    /// exchange's reach is timed as the tile its low 11 bits name, and two
    /// logical tiles may share a physical one: from_table refuses both.
    ZARN_EXCHANGE_API explicit Topology(std::vector<std::uint16_t> logical_to_physical);

    /// A table checked to give only sound plans: at least one entry, every
    /// entry within the exchange's reach (0 to EXCHANGE_TILES - 1), no
    /// physical tile given twice. Such a table has 1 to EXCHANGE_TILES entries.
    [[nodiscard]] ZARN_EXCHANGE_API static std::expected<Topology, TopologyError>
    from_table(std::vector<std::uint16_t> logical_to_physical);

    /// The K410 layout: 1472 tiles numbered by k410_logical_to_physical.
    [[nodiscard]] ZARN_EXCHANGE_API static Topology k410();

    /// The number of logical tiles the topology knows.
    [[nodiscard]] std::size_t size() const noexcept { return logical_to_physical_.size(); }

    /// The table: entry i is the physical tile of logical tile i.
    [[nodiscard]] std::span<const std::uint16_t> logical_to_physical() const noexcept {
        return logical_to_physical_;
    }

    /// The physical tile of `logical`, or Tile(logical) past the end of the table.
    [[nodiscard]] std::expected<std::uint16_t, ExchangeError>
    physical(std::uint16_t logical) const noexcept {
        if (logical < logical_to_physical_.size()) {
            return logical_to_physical_[logical];
        }
        return std::unexpected(ExchangeError::Tile{logical});
    }

    /// The logical tile placed on `physical`, the first one where the table
    /// places several; nothing where it places none.
    [[nodiscard]] std::optional<std::uint16_t> logical(std::uint16_t physical) const noexcept {
        if (physical < physical_to_logical_.size()) {
            if (physical_to_logical_[physical] != NOT_PLACED) {
                return static_cast<std::uint16_t>(physical_to_logical_[physical]);
            }
            return std::nullopt;
        }
        if (physical < EXCHANGE_TILES) {
            return std::nullopt;
        }
        return logical_beyond_reach(physical);
    }

    /// Plans a transfer of `count` words. Checks, first failure returned:
    /// Count (outside 1..4148), DuplicateTile (same logical tiles), Tile of the
    /// sender, Tile of the receiver, Schedule("sender delay") (start delay
    /// outside -1..524287). Offers a DEBUG event to the diagnostics facility
    /// for each plan made; allocates nothing.
    [[nodiscard]] ZARN_EXCHANGE_API std::expected<Plan, ExchangeError>
    point_to_point(std::uint16_t sender_logical, std::uint16_t receiver_logical,
                   std::uint32_t count) const noexcept;

    /// The same request, the same checks, plan, refusal and DEBUG event, with
    /// both tiles placed and the timing the rows were made from.
    [[nodiscard]] ZARN_EXCHANGE_API std::expected<PlannedTransfer, ExchangeError>
    plan_transfer(std::uint16_t sender_logical, std::uint16_t receiver_logical,
                  std::uint32_t count) const noexcept;
    /// The same request, with everything its plan is made of: the same checks
    /// in the same order, the same plan or refusal, the same DEBUG event.
    [[nodiscard]] ZARN_EXCHANGE_API PlanExplanation explain(std::uint16_t sender_logical,
                                                            std::uint16_t receiver_logical,
                                                            std::uint32_t count) const noexcept;

    /// `plan` against the plan of `request`: the refusal point_to_point gives
    /// (then no rows are right for it), or whether the rows are exactly its
    /// plan and, if not, the first word that differs. The same checks in the
    /// same order as point_to_point; offers no event; allocates nothing.
    [[nodiscard]] ZARN_EXCHANGE_API PlanCheck check(const Request& request,
                                                    const Plan& plan) const noexcept;

    /// The route timing of the pair, as the planner finds it before the start
    /// delay is checked (also where it does not fit), or the refusal
    /// point_to_point gives the pair first: DuplicateTile, then Tile of the
    /// sender, then of the receiver.
    [[nodiscard]] ZARN_EXCHANGE_API std::expected<Timing, ExchangeError>
    timing(std::uint16_t sender_logical, std::uint16_t receiver_logical) const noexcept;

    /// Plans requests[i] into plans[i]; errors[i] is -1 where planned, else
    /// the refusal's variant index, and plans[i] is then all zeros. Returns
    /// false, having planned nothing, when plans or errors is shorter than
    /// requests. The same DEBUG event per plan as point_to_point. The plans
    /// of a large batch (1 MiB or more) are written past the caches
    /// (non-temporal stores, on x86-64 where `plans` is 8-byte aligned), as
    /// they are not read back soon.
    /// With default_kernel() (bulk.hpp); a BulkPlanner forces another.
    [[nodiscard]] ZARN_EXCHANGE_API bool plan_many(std::span<const Request> requests,
                                                   std::span<Plan> plans,
                                                   std::span<std::int8_t> errors) const noexcept;

    /// The same for requests given as three columns, as a numeric library's
    /// arrays hold them: request i is senders[i] to receivers[i], counts[i]
    /// words. Returns false, having planned nothing, when the columns differ
    /// in length or an output is shorter than they are.
    [[nodiscard]] ZARN_EXCHANGE_API bool plan_many(std::span<const std::uint16_t> senders,
                                                   std::span<const std::uint16_t> receivers,
                                                   std::span<const std::uint32_t> counts,
                                                   std::span<Plan> plans,
                                                   std::span<std::int8_t> errors) const noexcept;

    /// The route timing of each pair senders[i] -> receivers[i], as the
    /// planner finds it before the start delay is checked (also where it does
    /// not fit). errors[i] is -1 where both tiles are found, else the index of
    /// the refusal point_to_point gives the pair first (DuplicateTile, then
    /// Tile of the sender, then of the receiver), and timings[i] is then all
    /// zeros. Returns false, having timed nothing, when the columns differ in
    /// length or an output is shorter than they are. With default_kernel(),
    /// which writes the timings of a large batch past the caches as plan_many
    /// writes plans.
    [[nodiscard]] ZARN_EXCHANGE_API bool timing_many(std::span<const std::uint16_t> senders,
                                                     std::span<const std::uint16_t> receivers,
                                                     std::span<Timing> timings,
                                                     std::span<std::int8_t> errors) const noexcept;

    /// Equal when the tables are.
    friend bool operator==(const Topology&, const Topology&) = default;

private:
    static constexpr std::uint32_t NOT_PLACED = 0xFFFFFFFF;

    /// The topology's part of the checks: the duplicate check and both
    /// lookups, telling `observer` each tile as it is found; the first
    /// failure, or nothing with both tiles in `tiles`.
    template <typename Observer>
    std::optional<ExchangeError> locate(std::uint16_t sender_logical,
                                        std::uint16_t receiver_logical, Observer& observer,
                                        detail::TilePair& tiles) const noexcept;

    /// locate() inside detail::checked_plan's checks, telling `observer` each
    /// tile and the timing as they are found; then `build(const Timing&)`
    /// makes the result.
    template <typename Result, typename Observer, typename Build>
    Result check_request(std::uint16_t sender_logical, std::uint16_t receiver_logical,
                         std::uint32_t count, Observer& observer, Build&& build) const noexcept;

    /// logical() of a tile past the exchange's reach, which only a table used
    /// as given can name: found by a search of the table.
    [[nodiscard]] ZARN_EXCHANGE_API std::optional<std::uint16_t>
    logical_beyond_reach(std::uint16_t physical) const noexcept;

    std::vector<std::uint16_t> logical_to_physical_;
    /// Up to the highest tile the table places, at most the exchange's reach:
    /// a table with an entry such as 0xFFFF would otherwise cost a lookup
    /// table of 65536 tiles. NOT_PLACED where no tile is.
    std::vector<std::uint32_t> physical_to_logical_;
};

}  // namespace zarn_exchange

#endif  // ZARN_EXCHANGE_LANGUAGE_SUPPORTED
