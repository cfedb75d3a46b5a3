/// @file
/// A point-to-point plan: the programs of the sending and the receiving tile,
/// the rules their words follow, and their assembly from the physical numbers
/// of the two tiles. Every rule of plan assembly lives here once; the
/// planner, its explanation and the tools all ask these functions.
#pragma once

#include "zarn_exchange/detail/language.hpp"
#ifdef ZARN_EXCHANGE_LANGUAGE_SUPPORTED

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <tuple>
#include <utility>

#include "zarn_exchange/error.hpp"
#include "zarn_exchange/route.hpp"
#include "zarn_exchange/tile.hpp"
#include "zarn_exchange/words.hpp"

namespace zarn_exchange {

/// Nine instruction words, filled from word 0 up; every word after the last
/// one written is 0.
///@{
inline constexpr std::size_t ROW_WORDS = 9;
using Row = std::array<std::uint32_t, ROW_WORDS>;
///@}

/// The programs of the sending and the receiving tile of one transfer.
struct Plan {
    Row sender;    ///< 3 to 5 words, then zeros
    Row receiver;  ///< always 7 words, then zeros
    /// Equal when both rows are.
    friend constexpr bool operator==(const Plan&, const Plan&) = default;
};

/// The receiver row starts with this word, ahead of OPENING_WORD, and goes
/// on with delay_xpic(112, 0, 0) whatever the transfer.
///@{
inline constexpr std::uint32_t RECEIVER_LEAD_WORD = 0x00000001;
inline constexpr std::uint32_t RECEIVER_FIXED_XPIC_WORD = delay_xpic(112, 0, 0);
///@}

/// A send word carries at most this many words; the rest follow in a send-off.
inline constexpr std::uint32_t MAX_PACKET_WORDS = SEND_LAYOUT.operands[0].max() + 1;

/// The start delay is SENDER_DELAY_BASE less the mux time. A plan accepts
/// start delays from -1 ("no start delay word") to the largest cycle count a
/// delay word holds.
///@{
inline constexpr std::int32_t SENDER_DELAY_BASE = 111;
inline constexpr std::int32_t MIN_SENDER_DELAY = -1;
inline constexpr std::int32_t MAX_SENDER_DELAY =
    static_cast<std::int32_t>(DELAY_LAYOUT.operands[0].max());
///@}

/// The trailing delay is TRAILING_DELAY_BASE less the start delay and the
/// count; a delay word of it follows the send when it is 0 or more.
inline constexpr std::int32_t TRAILING_DELAY_BASE = 4;

/// Twice the receiver's row: 0..44 on the K410 layout, at most 62 within the
/// exchange's reach.
[[nodiscard]] constexpr std::uint32_t receiver_phase(std::uint32_t receiver) noexcept {
    return tile_row(receiver) * 2;
}

/// The route of one pair of physical tiles and the values from which a
/// plan's delays are set. They depend on the tiles alone, not on the count.
struct Timing {
    std::int32_t displacement;     ///< route_displacement(sender, receiver)
    std::uint32_t direction;       ///< 1 or 2
    std::int32_t mux_time;         ///< time_to_mux(sender, receiver)
    std::int32_t sender_delay;     ///< SENDER_DELAY_BASE - mux_time
    std::uint32_t receiver_phase;  ///< receiver_phase(receiver)
    /// Equal when all members are.
    friend constexpr bool operator==(const Timing&, const Timing&) = default;
};

/// Read from the per-tile route terms: the same values as
/// route_displacement(), direction() and time_to_mux() give, for the cost of
/// two table reads.
[[nodiscard]] constexpr Timing route_timing(std::uint32_t sender, std::uint32_t receiver) noexcept {
    const detail::RouteTerms& from = detail::ROUTE_TERMS[routed_tile(sender)];
    const detail::RouteTerms& to = detail::ROUTE_TERMS[routed_tile(receiver)];
    const std::int32_t displacement = to.arrival - from.departure;
    const std::int32_t source_time = detail::same_region(sender, receiver)
                                         ? from.source_time_same_half
                                         : from.source_time_other_half;
    const std::int32_t mux_time = source_time - to.destination_time + detail::abs32(displacement);
    return Timing{
        .displacement = displacement,
        .direction = displacement >= 1 ? DIRECTION_POSITIVE : DIRECTION_NEGATIVE,
        .mux_time = mux_time,
        .sender_delay = SENDER_DELAY_BASE - mux_time,
        .receiver_phase = receiver_phase(receiver),
    };
}

/// Whether a plan accepts the start delay: MIN_SENDER_DELAY to MAX_SENDER_DELAY.
[[nodiscard]] constexpr bool sender_delay_fits(const Timing& timing) noexcept {
    return timing.sender_delay >= MIN_SENDER_DELAY && timing.sender_delay <= MAX_SENDER_DELAY;
}

/// How a count splits between the send word, which carries the first packet,
/// and the send-off word, which carries the rest (0: no send-off word).
struct CountSplit {
    std::uint32_t send_words;      ///< 1 to MAX_PACKET_WORDS
    std::uint32_t send_off_words;  ///< the rest of the count
    /// Equal when both counts are.
    friend constexpr bool operator==(const CountSplit&, const CountSplit&) = default;
};

/// Up to MAX_PACKET_WORDS words of `count` to the send word, the rest to the send-off word.
[[nodiscard]] constexpr CountSplit split_count(std::uint32_t count) noexcept {
    const std::uint32_t first_packet = std::min(count, MAX_PACKET_WORDS);
    return {first_packet, count - first_packet};
}

/// Exact for every count up to MAX_COUNT and every start delay that fits.
[[nodiscard]] constexpr std::int32_t trailing_delay(std::int32_t sender_delay,
                                                    std::uint32_t count) noexcept {
    return TRAILING_DELAY_BASE - sender_delay - static_cast<std::int32_t>(count);
}

// ---- The receiver row ----
//
// Words 0 to 2 and 6 are the same for every transfer; words 3 to 5 follow
// one of three schedules, chosen by the count, each word an operand rule
// over the count and the receiver phase.

/// An operand derived from the request: constant + count_factor * count +
/// phase_factor * receiver phase.
struct OperandRule {
    std::int32_t constant = 0;      ///< added whatever the request
    std::int32_t count_factor = 0;  ///< -1, 0 or 1
    std::int32_t phase_factor = 0;  ///< 0 or 1

    /// In unsigned arithmetic, which is exact for every count of the rule's
    /// schedule (the result is never negative there).
    [[nodiscard]] constexpr std::uint32_t operator()(std::uint32_t count,
                                                     std::uint32_t phase) const noexcept {
        auto value = static_cast<std::uint32_t>(constant);
        value += static_cast<std::uint32_t>(count_factor) * count;
        value += static_cast<std::uint32_t>(phase_factor) * phase;
        return value;
    }
    /// Whether the operand is the same for every request.
    [[nodiscard]] constexpr bool is_constant() const noexcept {
        return count_factor == 0 && phase_factor == 0;
    }
};

/// A receiver schedule word: its format and the rule of each of its operands.
struct ScheduleWordRule {
    WordFormat format;  ///< Delay, DelayPic or DelayXpic
    std::array<OperandRule, MAX_OPERANDS> operands;  ///< in the encoder's order
};

/// A receiver schedule: the counts it covers and the rules of its three words.
struct ReceiverScheduleRule {
    std::uint32_t min_count;  ///< the lowest count it covers
    std::uint32_t max_count;  ///< the highest count it covers
    std::array<ScheduleWordRule, 3> words;  ///< receiver words 3, 4 and 5
};

/// The three receiver schedules, in the order of RECEIVER_SCHEDULES.
enum class ReceiverSchedule : std::uint8_t {
    UpTo51,     ///< 1 to 51 words
    Exactly52,  ///< exactly 52 words
    From53,     ///< 53 words and more
};

/// Up to 51 words the xpic word comes before the pic word; from 52 words on
/// the pic word comes first.
inline constexpr std::array<ReceiverScheduleRule, 3> RECEIVER_SCHEDULES{{
    {.min_count = MIN_COUNT,
     .max_count = 51,
     .words = {{
         {WordFormat::DelayXpic, {{{.constant = -1, .count_factor = 1}, {}, {.constant = 1600}}}},
         {WordFormat::DelayPic, {{{.constant = 51, .count_factor = -1, .phase_factor = 1}, {}, {}}}},
         {WordFormat::Delay, {{{.constant = 4, .count_factor = 1}, {}, {}}}},
     }}},
    {.min_count = 52,
     .max_count = 52,
     .words = {{
         {WordFormat::DelayPic, {{{.constant = 50, .phase_factor = 1}, {}, {}}}},
         {WordFormat::DelayXpic, {{{}, {}, {.constant = 1600}}}},
         {WordFormat::Delay, {{{.constant = 56}, {}, {}}}},
     }}},
    {.min_count = 53,
     .max_count = MAX_COUNT,
     .words = {{
         {WordFormat::DelayPic, {{{.constant = 51, .phase_factor = 1}, {}, {}}}},
         {WordFormat::DelayXpic, {{{.constant = -53, .count_factor = 1}, {}, {.constant = 1600}}}},
         {WordFormat::Delay, {{{.constant = 56}, {}, {}}}},
     }}},
}};

/// Receiver words 3 to 5 are the schedule's.
inline constexpr std::size_t FIRST_SCHEDULE_WORD = 3;

/// The schedule whose counts hold `count`, for a count that passed validate_count.
[[nodiscard]] constexpr ReceiverSchedule receiver_schedule(std::uint32_t count) noexcept {
    if (count <= RECEIVER_SCHEDULES[0].max_count) {
        return ReceiverSchedule::UpTo51;
    }
    return count <= RECEIVER_SCHEDULES[1].max_count ? ReceiverSchedule::Exactly52
                                                    : ReceiverSchedule::From53;
}

/// The rules of a schedule: its entry in RECEIVER_SCHEDULES.
[[nodiscard]] constexpr const ReceiverScheduleRule&
schedule_rule(ReceiverSchedule schedule) noexcept {
    return RECEIVER_SCHEDULES[static_cast<std::size_t>(schedule)];
}

// ---- What each word of a row is for ----

/// The part a word plays in its row.
enum class WordRole : std::uint8_t {
    Unused,         ///< zero fill after the closing word
    Opening,        ///< OPENING_WORD
    Closing,        ///< CLOSING_WORD
    StartDelay,     ///< sender: delay(start delay), when it is 0 or more
    FirstPacket,    ///< sender: the send word, with up to MAX_PACKET_WORDS words
    Continuation,   ///< sender: the send-off word, with the words after those
    TrailingDelay,  ///< sender: delay(trailing delay), when it is 0 or more
    ReceiverLead,   ///< receiver word 0: RECEIVER_LEAD_WORD
    ReceiverFixed,  ///< receiver word 2: RECEIVER_FIXED_XPIC_WORD
    Schedule,       ///< receiver words 3 to 5: the receiver schedule's rules
};

namespace detail {

/// Within the exchange's reach every operand a schedule derives fits its
/// field. The rules are linear in the count and the phase, so their extremes
/// lie at the ends of each schedule's counts and of the phases.
[[nodiscard]] constexpr bool schedule_operands_fit() noexcept {
    const std::uint32_t max_phase = receiver_phase(EXCHANGE_TILES - 1);
    for (const ReceiverScheduleRule& schedule : RECEIVER_SCHEDULES) {
        for (const std::uint32_t count : {schedule.min_count, schedule.max_count}) {
            for (const std::uint32_t phase : {0U, max_phase}) {
                for (const ScheduleWordRule& word : schedule.words) {
                    const WordLayout& layout = *word_layout(word.format);
                    for (std::size_t i = 0; i < layout.operand_count; ++i) {
                        const OperandRule& rule = word.operands[i];
                        const std::int64_t value = rule.constant +
                                                   std::int64_t{rule.count_factor} * count +
                                                   std::int64_t{rule.phase_factor} * phase;
                        if (value < 0 || value > layout.operands[i].max()) {
                            return false;
                        }
                    }
                }
            }
        }
    }
    return true;
}

}  // namespace detail

static_assert(receiver_phase(EXCHANGE_TILES - 1) == 62);
static_assert(detail::schedule_operands_fit());
static_assert(RECEIVER_SCHEDULES[0].min_count == MIN_COUNT &&
              RECEIVER_SCHEDULES[1].min_count == RECEIVER_SCHEDULES[0].max_count + 1 &&
              RECEIVER_SCHEDULES[2].min_count == RECEIVER_SCHEDULES[1].max_count + 1 &&
              RECEIVER_SCHEDULES[2].max_count == MAX_COUNT);
// The words after the first packet fit one send-off word.
static_assert(MAX_COUNT - MAX_PACKET_WORDS - 1 <= SEND_OFF_LAYOUT.operands[0].max());

// ---- How a plan is made ----
//
// Three parts, each written once and shared by the planner
// (Topology::point_to_point, assemble_plan) and the explanation
// (Topology::explain):
// - the checks, detail::checked_plan: the count, then the caller's `locate`
//   (for a topology: the duplicate check and both lookups), then the start
//   delay; the first failure is the result;
// - an observer, told each finding as soon as the checks make it (both
//   tiles, the timing): the explanation's keeps them, the planner's has no
//   members and is told nothing;
// - when every check passes, detail::write_rows hands each word of both rows,
//   with the part it plays as a template argument, to a writer: the planner's
//   RowWriter stores the words where the result lies, the explanation's also
//   records each word's role.

namespace detail {

/// A schedule word whose rule is known at compile time, so that it folds to
/// its arithmetic.
template <ReceiverSchedule Schedule, std::size_t Word>
[[nodiscard]] constexpr std::uint32_t encode_schedule_word(std::uint32_t count,
                                                           std::uint32_t phase) noexcept {
    constexpr ScheduleWordRule rule =
        RECEIVER_SCHEDULES[static_cast<std::size_t>(Schedule)].words[Word];
    return encode_format<rule.format>({rule.operands[0](count, phase),
                                       rule.operands[1](count, phase),
                                       rule.operands[2](count, phase)});
}

/// Stores the words of a plan where the caller wants them. A writer is told
/// each word's part as a template argument, which this one has no use for.
struct RowWriter {
    Row& sender_row;
    Row& receiver_row;
    std::size_t cursor = 0;
    template <WordRole>
    constexpr void sender(std::uint32_t word) noexcept {
        sender_row[cursor++] = word;
    }
    template <std::size_t At, WordRole>
    constexpr void receiver(std::uint32_t word) noexcept {
        receiver_row[At] = word;
    }
};

template <ReceiverSchedule Schedule, typename Writer>
constexpr void write_schedule_words(Writer& writer, std::uint32_t count,
                                    std::uint32_t phase) noexcept {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (writer.template receiver<FIRST_SCHEDULE_WORD + I, WordRole::Schedule>(
             encode_schedule_word<Schedule, I>(count, phase)),
         ...);
    }(std::make_index_sequence<std::tuple_size_v<decltype(ReceiverScheduleRule::words)>>{});
}

/// The words of both rows in order, each with the part it plays, for a
/// transfer whose count passed validate_count and whose start delay fits.
template <typename Writer>
constexpr std::expected<void, ExchangeError> write_rows(const Timing& timing, std::uint32_t count,
                                                        Writer& writer) noexcept {
    using enum WordRole;
    writer.template sender<Opening>(OPENING_WORD);
    if (timing.sender_delay >= 0) {
        writer.template sender<StartDelay>(delay(static_cast<std::uint32_t>(timing.sender_delay)));
    }
    const CountSplit split = split_count(count);
    const auto send = encode_send(split.send_words - 1, timing.direction, 0);
    if (!send) {
        return std::unexpected(send.error());
    }
    writer.template sender<FirstPacket>(*send);
    if (split.send_off_words != 0) {
        writer.template sender<Continuation>(
            send_off(split.send_off_words - 1, timing.direction, 0));
    }
    // Only when the start delay and the count add up to at most 4.
    if (const std::int32_t trailing = trailing_delay(timing.sender_delay, count); trailing >= 0)
        [[unlikely]] {
        writer.template sender<TrailingDelay>(delay(static_cast<std::uint32_t>(trailing)));
    }
    writer.template sender<Closing>(CLOSING_WORD);

    writer.template receiver<0, ReceiverLead>(RECEIVER_LEAD_WORD);
    writer.template receiver<1, Opening>(OPENING_WORD);
    writer.template receiver<2, ReceiverFixed>(RECEIVER_FIXED_XPIC_WORD);
    switch (receiver_schedule(count)) {
    case ReceiverSchedule::UpTo51:
        write_schedule_words<ReceiverSchedule::UpTo51>(writer, count, timing.receiver_phase);
        break;
    case ReceiverSchedule::Exactly52:
        write_schedule_words<ReceiverSchedule::Exactly52>(writer, count, timing.receiver_phase);
        break;
    case ReceiverSchedule::From53:
        write_schedule_words<ReceiverSchedule::From53>(writer, count, timing.receiver_phase);
        break;
    }
    writer.template receiver<FIRST_SCHEDULE_WORD + 3, Closing>(CLOSING_WORD);
    return {};
}

/// The rows, built in the returned object itself, which callers return as it
/// is, so that a plan is written once, where the caller wants it.
[[nodiscard]] constexpr std::expected<Plan, ExchangeError>
build_rows(const Timing& timing, std::uint32_t count) noexcept {
    std::expected<Plan, ExchangeError> result{};  // both rows all zeros
    RowWriter writer{result->sender, result->receiver};
    if (auto written = write_rows(timing, count, writer); !written) {
        result = std::unexpected(written.error());
    }
    return result;
}

/// The two physical tiles of a request.
struct TilePair {
    std::uint32_t sender;
    std::uint32_t receiver;
};

/// An observer of the checks is told what it has a member for, as soon as it
/// is known: timing(const Timing&) here, and whatever the caller's `locate`
/// tells it. The planner's observer is told nothing.
struct NoObserver {};

/// The checks of plan assembly, in their order: the count (Count); then
/// `locate(TilePair&)`, which finds the two physical tiles or gives the first
/// failure of its own checks; then the start delay (Schedule("sender delay")).
/// When every check passes, `build(const Timing&)` makes the result, in place;
/// otherwise the result holds the first failure.
template <typename Result, typename Locate, typename Observer, typename Build>
[[nodiscard]] constexpr Result checked_plan(std::uint32_t count, Locate&& locate,
                                            Observer&& observer, Build&& build) noexcept {
    if (auto valid = validate_count(count); !valid) {
        return Result(std::unexpect, valid.error());
    }
    TilePair tiles{};
    if (const std::optional<ExchangeError> failed = locate(tiles)) {
        return Result(std::unexpect, *failed);
    }
    const Timing timing = route_timing(tiles.sender, tiles.receiver);
    if constexpr (requires { observer.timing(timing); }) {
        observer.timing(timing);
    }
    if (!sender_delay_fits(timing)) {
        return Result(std::unexpect, ExchangeError::Schedule{ExchangeError::SENDER_DELAY});
    }
    return build(timing);
}

}  // namespace detail

/// Assembles the plan of a transfer of `count` words between two physical
/// tiles (widened to 32 bits). Checks, in this order: the count, then the
/// sender delay. Tile lookups and the duplicate check belong to the caller
/// (Topology::point_to_point).
[[nodiscard]] constexpr std::expected<Plan, ExchangeError>
assemble_plan(std::uint32_t sender, std::uint32_t receiver, std::uint32_t count) noexcept {
    return detail::checked_plan<std::expected<Plan, ExchangeError>>(
        count,
        [&](detail::TilePair& tiles) -> std::optional<ExchangeError> {
            tiles = {sender, receiver};
            return std::nullopt;
        },
        detail::NoObserver{},
        [count](const Timing& timing) { return detail::build_rows(timing, count); });
}

}  // namespace zarn_exchange

#endif  // ZARN_EXCHANGE_LANGUAGE_SUPPORTED
