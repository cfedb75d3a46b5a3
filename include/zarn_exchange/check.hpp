/// @file
/// Rows held against the rules: whether two rows are exactly the plan of a
/// request (and if not, the first word that is not, with the word the rules
/// put there and the part it plays), and what two rows say on their own: the
/// transfer they describe, the first word no plan can hold where it stands,
/// and the pairs of tiles of a topology whose plan they are.
///
/// Both ask the planner's own rules (detail::write_rows, RECEIVER_SCHEDULES):
/// a row is read only where it carries a value (the start delay, the send
/// words, the receiver phase), and every word is then compared with the word
/// the rules build from those values.
#pragma once

#include "zarn_exchange/detail/export.hpp"
#include "zarn_exchange/detail/language.hpp"
#ifdef ZARN_EXCHANGE_LANGUAGE_SUPPORTED

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "zarn_exchange/decode.hpp"
#include "zarn_exchange/error.hpp"
#include "zarn_exchange/plan.hpp"
#include "zarn_exchange/route.hpp"
#include "zarn_exchange/tile.hpp"
#include "zarn_exchange/words.hpp"

namespace zarn_exchange {

class Topology;

/// The two rows of a plan.
enum class PlanRow : std::uint8_t {
    Sender,    ///< Plan::sender
    Receiver,  ///< Plan::receiver
};

/// Where two rows part from a plan: the word found and the word the plan
/// holds there, with the part the planner gives that word (Unused past the
/// row's end, where the plan holds 0).
struct WordDifference {
    PlanRow row = PlanRow::Sender;     ///< the row the word is in
    std::size_t index = 0;             ///< 0 to ROW_WORDS - 1
    std::uint32_t found = 0;           ///< the word of the rows
    std::uint32_t expected = 0;        ///< the word of the plan
    WordRole role = WordRole::Unused;  ///< the part the planner gives `expected`
    /// Equal when all members are.
    friend constexpr bool operator==(const WordDifference&, const WordDifference&) = default;
};

/// One answer whatever the request: refused, exactly its plan, or where the
/// rows part from it.
struct PlanCheck {
    /// The planner's refusal of the request: then no rows are right for it.
    std::optional<ExchangeError> refusal{};
    /// The first difference, sender row word 0 to 8 and then the receiver row:
    /// the sender's words carry the count, the start delay and the direction,
    /// so a wrong count shows there before it shows in the receiver schedule.
    std::optional<WordDifference> difference{};
    /// The rows are exactly the request's plan.
    [[nodiscard]] constexpr bool matches() const noexcept { return !refusal && !difference; }
    /// Equal when both members are.
    friend constexpr bool operator==(const PlanCheck&, const PlanCheck&) = default;
};

namespace detail {

/// Both rows of a plan with the part each word plays.
struct RoledPlan {
    Plan plan{};
    std::array<WordRole, ROW_WORDS> sender_roles{};  ///< Unused where nothing is written
    std::array<WordRole, ROW_WORDS> receiver_roles{};
};

/// A writer of detail::write_rows that keeps each word's role.
struct RoledPlanWriter {
    RoledPlan& rows;
    std::size_t cursor = 0;
    template <WordRole Role>
    constexpr void sender(std::uint32_t word) noexcept {
        rows.sender_roles[cursor] = Role;
        rows.plan.sender[cursor++] = word;
    }
    template <std::size_t At, WordRole Role>
    constexpr void receiver(std::uint32_t word) noexcept {
        rows.receiver_roles[At] = Role;
        rows.plan.receiver[At] = word;
    }
};

/// Writes into `rows` (all zeros and Unused) the rows of a transfer whose
/// count passed validate_count and whose start delay fits, with their roles.
/// Not returned in a std::expected: libc++ 16 keeps an expected's has-value
/// flag in its value's tail padding, which RoledPlan has (90 bytes of 92), and
/// value-initialising the RoledPlan clears the flag.
[[nodiscard]] constexpr std::expected<void, ExchangeError>
write_roled_plan(const Timing& timing, std::uint32_t count, RoledPlan& rows) noexcept {
    RoledPlanWriter writer{rows};
    return write_rows(timing, count, writer);
}

[[nodiscard]] constexpr std::optional<WordDifference> first_difference(const RoledPlan& expected,
                                                                       const Plan& found) noexcept {
    for (std::size_t i = 0; i < ROW_WORDS; ++i) {
        if (found.sender[i] != expected.plan.sender[i]) {
            return WordDifference{PlanRow::Sender, i, found.sender[i], expected.plan.sender[i],
                                  expected.sender_roles[i]};
        }
    }
    for (std::size_t i = 0; i < ROW_WORDS; ++i) {
        if (found.receiver[i] != expected.plan.receiver[i]) {
            return WordDifference{PlanRow::Receiver, i, found.receiver[i],
                                  expected.plan.receiver[i], expected.receiver_roles[i]};
        }
    }
    return std::nullopt;
}

}  // namespace detail

/// `plan` against the plan of `count` words with `timing`, for a count that
/// passed validate_count and a start delay that fits.
[[nodiscard]] constexpr PlanCheck compare_plan(const Timing& timing, std::uint32_t count,
                                               const Plan& plan) noexcept {
    detail::RoledPlan expected{};
    if (auto written = detail::write_roled_plan(timing, count, expected); !written) {
        return PlanCheck{.refusal = written.error()};
    }
    return PlanCheck{.difference = detail::first_difference(expected, plan)};
}

namespace detail {

/// The checks of `locate` (see checked_plan), then the comparison.
template <typename Locate>
[[nodiscard]] constexpr PlanCheck checked_comparison(std::uint32_t count, Locate&& locate,
                                                     const Plan& plan) noexcept {
    PlanCheck answer{};
    const auto checked = checked_plan<std::expected<void, ExchangeError>>(
        count, std::forward<Locate>(locate), NoObserver{},
        [&](const Timing& timing) -> std::expected<void, ExchangeError> {
            answer = compare_plan(timing, count, plan);
            return {};
        });
    if (!checked) {
        answer.refusal = checked.error();
    }
    return answer;
}

}  // namespace detail

/// `plan` against the plan assemble_plan gives for two physical tiles: its
/// refusal, or the first difference.
[[nodiscard]] constexpr PlanCheck check_assembled_plan(std::uint32_t sender, std::uint32_t receiver,
                                                       std::uint32_t count,
                                                       const Plan& plan) noexcept {
    return detail::checked_comparison(
        count,
        [&](detail::TilePair& tiles) -> std::optional<ExchangeError> {
            tiles = {sender, receiver};
            return std::nullopt;
        },
        plan);
}

// ---- Reading two rows without their request ----

/// Why no plan holds a word where it stands.
enum class Malformation : std::uint8_t {
    FixedWord,      ///< not the word every plan holds there (opening, closing, lead, fixed xpic)
    Format,         ///< not of the format its place needs, e.g. a delay where the send must be
    NotZero,        ///< after the row's closing word every word is 0
    FixedOperand,   ///< an operand every plan holds at one value: a base word, b, the xpic's c
    Direction,      ///< a send's direction no route gives, or a send-off's other than its send's
    ShortPacket,    ///< a send-off after a send of fewer than MAX_PACKET_WORDS words
    CountRange,     ///< the send words carry more words than a plan does (MAX_COUNT)
    TrailingDelay,  ///< a trailing delay missing, where none fits, or not its value
    ScheduleCount,  ///< a receiver schedule word that does not match the count the sends give
    ReceiverPhase,  ///< the receiver phase the schedule gives is no receiver's
    SchedulePhase,  ///< a schedule word that does not match the phase an earlier one gives
};

/// A word that no plan holds where it stands, and why.
struct MalformedWord {
    PlanRow row = PlanRow::Sender;                  ///< the row the word is in
    std::size_t index = 0;                          ///< 0 to ROW_WORDS - 1
    std::uint32_t word = 0;                         ///< the word found
    Malformation reason = Malformation::FixedWord;  ///< why no plan holds it there
    /// Equal when all members are.
    friend constexpr bool operator==(const MalformedWord&, const MalformedWord&) = default;
};

/// What two rows say: each value read where its words carry it, also when a
/// word elsewhere is malformed (none where its words cannot be read).
struct PlanReading {
    std::optional<std::uint32_t> count{};           ///< the words the send words carry
    std::optional<std::int32_t> sender_delay{};     ///< -1: no start delay word
    std::optional<std::uint32_t> direction{};       ///< the send word's direction code
    std::optional<std::uint32_t> receiver_phase{};  ///< as the schedule words give it
    std::optional<ReceiverSchedule> schedule{};     ///< the receiver schedule of the count
    /// The first word, sender row first, that no plan holds there; none: the
    /// rows are the plan of the values above.
    std::optional<MalformedWord> malformed{};
    /// Some plan has the rows: no word is malformed.
    [[nodiscard]] constexpr bool well_formed() const noexcept { return !malformed; }
    /// Equal when all members are.
    friend constexpr bool operator==(const PlanReading&, const PlanReading&) = default;
};

namespace detail {

[[nodiscard]] constexpr bool comes_before(PlanRow row, std::size_t index,
                                          const MalformedWord& other) noexcept {
    return row != other.row ? row == PlanRow::Sender : index < other.index;
}

/// A phase that some tile within the exchange's reach has.
[[nodiscard]] constexpr bool receiver_has_phase(std::int64_t phase) noexcept {
    for (std::uint32_t row = 0; row <= tile_row(EXCHANGE_TILES - 1); ++row) {
        if (std::int64_t{receiver_phase(row * TILES_PER_ROW)} == phase) {
            return true;
        }
    }
    return false;
}

/// The values of the rows, read where they are carried, and the first word
/// those reads find out of place (its reason more telling than a difference
/// with the rebuilt rows would be).
struct RowValues {
    PlanReading reading;
    std::optional<MalformedWord> misread;
    /// As read so far, for the rebuilt rows, also where the reading stopped.
    std::int32_t sender_delay = MIN_SENDER_DELAY;
    std::uint32_t count = MIN_COUNT;
};

[[nodiscard]] constexpr RowValues read_values(const Plan& plan) noexcept {
    RowValues values{};
    PlanReading& reading = values.reading;
    const auto misread = [&](PlanRow row, std::size_t index, std::uint32_t word,
                             Malformation reason) {
        if (!values.misread) {
            values.misread = MalformedWord{row, index, word, reason};
        }
    };
    // The start delay word, when there is one, comes right after the opening.
    // Read by their layouts alone, which costs less than decoding them.
    std::size_t at = 1;
    if (const std::uint32_t start = plan.sender[at]; LAYOUT_OF<WordFormat::Delay>.matches(start)) {
        values.sender_delay = static_cast<std::int32_t>(read_operand<WordFormat::Delay, 0>(start));
        ++at;
    }
    const std::uint32_t send = plan.sender[at];
    if (!LAYOUT_OF<WordFormat::Send>.matches(send)) {
        misread(PlanRow::Sender, at, send, Malformation::Format);
        return values;
    }
    reading.sender_delay = values.sender_delay;
    if (const std::uint32_t direction = read_operand<WordFormat::Send, 1>(send);
        direction != DIRECTION_POSITIVE && direction != DIRECTION_NEGATIVE) {
        misread(PlanRow::Sender, at, send, Malformation::Direction);
    } else {
        reading.direction = direction;
    }
    std::uint32_t& count = values.count;
    count = read_operand<WordFormat::Send, 0>(send) + 1;
    ++at;
    if (const std::uint32_t rest = plan.sender[at]; LAYOUT_OF<WordFormat::SendOff>.matches(rest)) {
        const std::uint32_t total = count + read_operand<WordFormat::SendOff, 0>(rest) + 1;
        const bool after_full_packet = count == MAX_PACKET_WORDS;
        if (!after_full_packet) {
            misread(PlanRow::Sender, at, rest, Malformation::ShortPacket);
        } else if (!validate_count(total)) {
            misread(PlanRow::Sender, at, rest, Malformation::CountRange);
            return values;
        }
        count = after_full_packet ? total : count;
    }
    reading.count = count;
    reading.schedule = receiver_schedule(count);

    // The phase, from the first schedule word whose rule has it.
    const ReceiverScheduleRule& schedule = schedule_rule(*reading.schedule);
    for (std::size_t i = 0; i < schedule.words.size(); ++i) {
        const ScheduleWordRule& rule = schedule.words[i];
        const WordLayout& layout = WORD_LAYOUTS[static_cast<std::size_t>(rule.format)];
        for (std::size_t j = 0; j < layout.operand_count; ++j) {
            const OperandRule& operand = rule.operands[j];
            if (operand.phase_factor == 0) {
                continue;
            }
            const DecodedWord word = decode_word(plan.receiver[FIRST_SCHEDULE_WORD + i]);
            if (word.format != rule.format) {
                return values;  // the comparison with the rebuilt row names it
            }
            const std::int64_t rest = std::int64_t{operands_of(word, layout)[j]} -
                                      operand.constant - std::int64_t{operand.count_factor} * count;
            const std::int64_t phase = rest / operand.phase_factor;
            if (rest % operand.phase_factor != 0 || !receiver_has_phase(phase)) {
                misread(PlanRow::Receiver, FIRST_SCHEDULE_WORD + i, word.word,
                        Malformation::ReceiverPhase);
            } else {
                reading.receiver_phase = static_cast<std::uint32_t>(phase);
            }
            return values;
        }
    }
    return values;
}

/// Why the word found differs from the word the rules put there.
[[nodiscard]] constexpr Malformation why_different(const WordDifference& difference,
                                                   const PlanReading& reading) noexcept {
    const DecodedWord found = decode_word(difference.found);
    const DecodedWord expected = decode_word(difference.expected);
    switch (difference.role) {
    case WordRole::Unused: return Malformation::NotZero;
    case WordRole::Closing:
        // Before the sender's closing word, a delay can only be a trailing one.
        return difference.row == PlanRow::Sender && found.format == WordFormat::Delay
                   ? Malformation::TrailingDelay
                   : Malformation::FixedWord;
    case WordRole::Opening:
    case WordRole::ReceiverLead:
    case WordRole::ReceiverFixed: return Malformation::FixedWord;
    case WordRole::TrailingDelay:
        return found.format == WordFormat::Delay || found.format == WordFormat::Closing
                   ? Malformation::TrailingDelay
                   : Malformation::Format;
    case WordRole::StartDelay:
    case WordRole::FirstPacket:
    case WordRole::Continuation:
        if (found.format != expected.format) {
            return Malformation::Format;
        }
        return found.direction != expected.direction ? Malformation::Direction
                                                     : Malformation::FixedOperand;
    case WordRole::Schedule: {
        if (found.format != expected.format || !reading.schedule) {
            return Malformation::Format;
        }
        const ScheduleWordRule& rule =
            schedule_rule(*reading.schedule).words[difference.index - FIRST_SCHEDULE_WORD];
        const WordLayout& layout = WORD_LAYOUTS[static_cast<std::size_t>(rule.format)];
        const Operands found_operands = operands_of(found, layout);
        const Operands expected_operands = operands_of(expected, layout);
        for (std::size_t j = 0; j < layout.operand_count; ++j) {
            if (found_operands[j] == expected_operands[j]) {
                continue;
            }
            if (rule.operands[j].count_factor != 0) {
                return Malformation::ScheduleCount;
            }
            return rule.operands[j].phase_factor != 0 ? Malformation::SchedulePhase
                                                      : Malformation::FixedOperand;
        }
        return Malformation::FixedOperand;
    }
    }
    return Malformation::Format;
}

}  // namespace detail

/// What two rows say, and whether some plan has them: the values are read
/// where the rows carry them, the rows rebuilt from those values by the
/// planner's rules, and the first word that differs named with its reason.
[[nodiscard]] constexpr PlanReading read_plan(const Plan& plan) noexcept {
    detail::RowValues values = detail::read_values(plan);
    PlanReading& reading = values.reading;
    // Values not read stand in so that the words before the misread one can
    // be compared; none of those depends on them.
    const Timing timing{
        .displacement = 0,
        .direction = reading.direction.value_or(DIRECTION_POSITIVE),
        .mux_time = 0,
        .sender_delay = values.sender_delay,
        .receiver_phase = reading.receiver_phase.value_or(0),
    };
    detail::RoledPlan rebuilt{};
    std::optional<WordDifference> difference{};
    if (detail::write_roled_plan(timing, values.count, rebuilt)) {
        difference = detail::first_difference(rebuilt, plan);
    }
    reading.malformed = values.misread;
    if (difference && (!values.misread ||
                       detail::comes_before(difference->row, difference->index, *values.misread))) {
        reading.malformed = MalformedWord{difference->row, difference->index, difference->found,
                                          detail::why_different(*difference, reading)};
    }
    return reading;
}

// ---- Pairs of tiles by the plan they are given ----

/// A sending and a receiving tile of a topology, by their logical numbers.
struct LogicalPair {
    std::uint16_t sender_logical = 0;    ///< the sending tile
    std::uint16_t receiver_logical = 0;  ///< the receiving tile
    /// Equal when both tiles are.
    friend constexpr bool operator==(const LogicalPair&, const LogicalPair&) = default;
};

/// Why no pair of the topology has two rows as its plan, and, for a value no
/// pair reaches, the values that the pairs do reach there: every start delay
/// of the topology's pairs; the directions of those of the rows' start delay;
/// the receiver phases of those of its start delay and direction. lowest >
/// highest where there are none (a topology of one tile).
struct NoPairs {
    /// Why no pair has the rows as its plan.
    enum class Reason : std::uint8_t {
        NotAPlan,       ///< the rows are malformed: PlanReading::malformed says where
        StartDelay,     ///< no pair has the rows' start delay
        Direction,      ///< no pair with it has their direction
        ReceiverPhase,  ///< no pair with both has their receiver phase
    };
    Reason reason = Reason::NotAPlan;  ///< why there are none
    std::int32_t lowest = 0;           ///< the lowest value the pairs reach there
    std::int32_t highest = -1;         ///< the highest value the pairs reach there
    /// Equal when all members are.
    friend constexpr bool operator==(const NoPairs&, const NoPairs&) = default;
};

/// What PairIndex::identify finds for two rows.
struct Identification {
    PlanReading reading{};          ///< what the rows say: read_plan()
    std::size_t pair_count = 0;     ///< the pairs of the topology whose plan the rows are
    std::size_t pairs_written = 0;  ///< the first of them, into the caller's span
    std::optional<NoPairs> no_pairs{};  ///< why there are none
    /// Equal when all members are.
    friend constexpr bool operator==(const Identification&, const Identification&) = default;
};

/// Every ordered pair of distinct logical tiles of a topology, grouped by what
/// decides their rows (start delay, direction, receiver phase), each group in
/// sender-major order. Built once, 4 bytes a pair (8.7 MB for the K410 layout);
/// only read afterwards, so any number of threads may share one. Pairs the
/// planner refuses (a start delay below -1) and pairs whose receiver lies
/// beyond the exchange's reach (their operands overflow their fields, which
/// only a table used as given allows) are not held.
class PairIndex {
public:
    /// Indexes the pairs of `topology`; the index keeps no reference to it.
    ZARN_EXCHANGE_API explicit PairIndex(const Topology& topology);

    /// What the rows say and the pairs whose plan they are, for any count:
    /// how many, and the first of them, in sender-major order, in `pairs`
    /// (as many as fit). Allocates nothing.
    [[nodiscard]] ZARN_EXCHANGE_API Identification
    identify(const Plan& plan, std::span<LogicalPair> pairs) const noexcept;

    /// identify() of plans[i] into answers[i], without the pairs themselves.
    /// Returns false, having identified nothing, when answers is shorter.
    [[nodiscard]] ZARN_EXCHANGE_API bool
    identify_many(std::span<const Plan> plans, std::span<Identification> answers) const noexcept;

    /// The pairs held.
    [[nodiscard]] std::size_t size() const noexcept { return pairs_.size(); }

private:
    static constexpr std::size_t DIRECTIONS = 2;
    static constexpr std::size_t PHASES = receiver_phase(EXCHANGE_TILES - 1) + 1;

    [[nodiscard]] std::size_t group(std::int32_t sender_delay, std::uint32_t direction,
                                    std::uint32_t phase) const noexcept;
    [[nodiscard]] std::size_t pairs_between(std::size_t first_group,
                                            std::size_t end_group) const noexcept;
    [[nodiscard]] NoPairs no_pairs(std::int32_t sender_delay,
                                   std::uint32_t direction) const noexcept;

    std::int32_t lowest_delay_ = 0;  ///< the start delays held: lowest_delay_ and delays_ - 1 more
    std::size_t delays_ = 0;
    /// Group g holds pairs_[starts_[g]] up to pairs_[starts_[g + 1]], the
    /// groups in the order of start delay, direction, receiver phase.
    std::vector<std::size_t> starts_;
    std::vector<LogicalPair> pairs_;
};

namespace detail {
inline constexpr Plan FIRST_REPORT_PLAN = *assemble_plan(0, 2, 53);
[[nodiscard]] constexpr Plan with_word(Plan plan, PlanRow row, std::size_t index,
                                       std::uint32_t word) noexcept {
    (row == PlanRow::Sender ? plan.sender : plan.receiver)[index] = word;
    return plan;
}
}  // namespace detail

static_assert(check_assembled_plan(0, 2, 53, detail::FIRST_REPORT_PLAN).matches());
static_assert(check_assembled_plan(0, 2, 52, detail::FIRST_REPORT_PLAN).difference ==
              WordDifference{PlanRow::Sender, 2, 0x7E800001, 0x7E600001, WordRole::FirstPacket});
static_assert(read_plan(detail::FIRST_REPORT_PLAN) ==
              PlanReading{.count = 53,
                          .sender_delay = 139,
                          .direction = 1,
                          .receiver_phase = 0,
                          .schedule = ReceiverSchedule::From53});
// A delay where the send word must be.
static_assert(read_plan(detail::with_word(detail::FIRST_REPORT_PLAN, PlanRow::Sender, 2, delay(53)))
                  .malformed == MalformedWord{PlanRow::Sender, 2, delay(53), Malformation::Format});

}  // namespace zarn_exchange

#endif  // ZARN_EXCHANGE_LANGUAGE_SUPPORTED
