// The index of a topology's pairs by what decides their rows, and the
// identification of rows through it. The index allocates once, when it is
// built; an identification reads it and allocates nothing.
#include <algorithm>
#include <limits>

#include "zarn_exchange/check.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange {
namespace {

// The pairs that have a plan whose words give back their timing.
bool indexed(const Timing& timing, std::uint32_t receiver) noexcept {
    // Every pass of the PairIndex constructor filters through this one test, so the passes agree
    // on which pairs exist.
    return sender_delay_fits(timing) && within_exchange(receiver);
}

// Calls visit(sender, receiver, timing) for every pair of distinct logical
// tiles that the index holds, in sender-major order.
template <typename Visit>
void for_each_indexed_pair(std::span<const std::uint16_t> table, Visit&& visit) {
    // Logical tiles are 16-bit: a longer table names no more of them.
    const std::size_t tiles = std::min<std::size_t>(table.size(), std::size_t{1} << 16U);
    // The work grows with the square of the table: 1472 tiles make 1472 * 1471 = 2165312 pairs a
    // pass. The counters are wider than 16 bits because `tiles` can be 65536, which a 16-bit
    // counter would never reach.
    for (std::size_t sender = 0; sender < tiles; ++sender) {
        for (std::size_t receiver = 0; receiver < tiles; ++receiver) {
            if (sender == receiver) {
                continue;
            }
            // The timing is worked out from physical tiles, while `visit` is given the logical
            // ones.
            const Timing timing = route_timing(table[sender], table[receiver]);
            if (indexed(timing, table[receiver])) {
                visit(sender, receiver, timing);
            }
        }
    }
}

}  // namespace

// A counting sort in three passes: find the range of sender delays, count the pairs of each group,
// then put each pair in its place. The passes must visit the same pairs, or the last one would
// write outside its groups.
PairIndex::PairIndex(const Topology& topology) {
    const std::span<const std::uint16_t> table = topology.logical_to_physical();
    std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
    std::int32_t highest = std::numeric_limits<std::int32_t>::min();
    for_each_indexed_pair(
        table, [&](std::size_t /*sender*/, std::size_t /*receiver*/, const Timing& timing) {
            lowest = std::min(lowest, timing.sender_delay);
            highest = std::max(highest, timing.sender_delay);
        });
    // The starting values are still crossed only if no pair was visited. The single 0 then left in
    // `starts_` stands for no groups at all.
    if (lowest > highest) {
        starts_.assign(1, 0);
        return;
    }
    lowest_delay_ = lowest;
    // Both ends count: delays from 10 to 14 make 5.
    delays_ = static_cast<std::size_t>(highest - lowest) + 1;
    // Counted first, so that each group's pairs are laid out after those of
    // the groups before it, in the order they are visited.
    starts_.assign(delays_ * DIRECTIONS * PHASES + 1, 0);
    for_each_indexed_pair(
        table, [&](std::size_t /*sender*/, std::size_t /*receiver*/, const Timing& timing) {
            // Counted one slot late, so that the running sum below turns slot g into the start of
            // group g and slot g + 1 into its end. Group sizes 2, 0, 3 are stored as 0, 2, 0, 3
            // and become 0, 2, 2, 5.
            ++starts_[group(timing.sender_delay, timing.direction, timing.receiver_phase) + 1];
        });
    for (std::size_t g = 1; g < starts_.size(); ++g) {
        starts_[g] += starts_[g - 1];
    }
    pairs_.resize(starts_.back());
    // A copy serves as the write positions, because `starts_` itself must stay as it is for
    // lookups.
    std::vector<std::size_t> next(starts_.begin(), starts_.end() - 1);
    for_each_indexed_pair(table, [&](std::size_t sender, std::size_t receiver,
                                     const Timing& timing) {
        pairs_[next[group(timing.sender_delay, timing.direction, timing.receiver_phase)]++] =
            LogicalPair{static_cast<std::uint16_t>(sender), static_cast<std::uint16_t>(receiver)};
    });
}

// Numbers the groups by delay, then direction, then phase, so all groups of one delay, or of one
// delay and direction, lie side by side. The delay must be within the indexed range: one below
// `lowest_delay_` would wrap to a huge index.
std::size_t PairIndex::group(std::int32_t sender_delay, std::uint32_t direction,
                             std::uint32_t phase) const noexcept {
    const auto delay_index = static_cast<std::size_t>(sender_delay - lowest_delay_);
    return (delay_index * DIRECTIONS + (direction - DIRECTION_POSITIVE)) * PHASES + phase;
}

// `end_group` is exclusive and may equal the number of groups, since `starts_` has one entry more
// than that.
std::size_t PairIndex::pairs_between(std::size_t first_group,
                                     std::size_t end_group) const noexcept {
    return starts_[end_group] - starts_[first_group];
}

// Explains an empty group by testing from broad to narrow: delay, then direction, then phase. The
// first test that finds no pairs gives the reason. Callers use it only once they know there is no
// match.
NoPairs PairIndex::no_pairs(std::int32_t sender_delay, std::uint32_t direction) const noexcept {
    const auto highest_delay = lowest_delay_ + static_cast<std::int32_t>(delays_) - 1;
    if (sender_delay < lowest_delay_ || sender_delay > highest_delay) {
        return {NoPairs::Reason::StartDelay, lowest_delay_, highest_delay};
    }
    const std::size_t first = group(sender_delay, DIRECTION_POSITIVE, 0);
    // A delay inside the range can still have no pairs; the answer is then the whole range, gap
    // included.
    if (pairs_between(first, first + DIRECTIONS * PHASES) == 0) {
        return {NoPairs::Reason::StartDelay, lowest_delay_, highest_delay};
    }
    const std::size_t same_direction = group(sender_delay, direction, 0);
    if (pairs_between(same_direction, same_direction + PHASES) == 0) {
        // The range 0 to -1 is empty and marks that nothing has been found yet: the first hit sets
        // `lowest`, and each hit moves `highest`.
        NoPairs none{NoPairs::Reason::Direction, 0, -1};
        for (const std::uint32_t other : {DIRECTION_POSITIVE, DIRECTION_NEGATIVE}) {
            const std::size_t at = group(sender_delay, other, 0);
            if (pairs_between(at, at + PHASES) != 0) {
                none.lowest = none.lowest > none.highest ? static_cast<std::int32_t>(other)
                                                         : none.lowest;
                none.highest = static_cast<std::int32_t>(other);
            }
        }
        return none;
    }
    // The result bounds the phases that do have pairs; it does not promise pairs for each phase
    // between the two ends.
    NoPairs none{NoPairs::Reason::ReceiverPhase, 0, -1};
    for (std::uint32_t phase = 0; phase < PHASES; ++phase) {
        if (pairs_between(same_direction + phase, same_direction + phase + 1) != 0) {
            none.lowest = none.lowest > none.highest ? static_cast<std::int32_t>(phase)
                                                     : none.lowest;
            none.highest = static_cast<std::int32_t>(phase);
        }
    }
    return none;
}

Identification PairIndex::identify(const Plan& plan, std::span<LogicalPair> pairs) const noexcept {
    Identification answer{.reading = read_plan(plan)};
    const PlanReading& reading = answer.reading;
    // A well-formed reading has every value, the direction and phase of a route.
    if (reading.malformed || !reading.sender_delay || !reading.direction ||
        !reading.receiver_phase) {
        // A plan that cannot be read gets a default NoPairs; the reading in the answer tells what
        // was wrong.
        answer.no_pairs = NoPairs{};
        return answer;
    }
    const std::int32_t sender_delay = *reading.sender_delay;
    const std::uint32_t direction = *reading.direction;
    const std::uint32_t phase = *reading.receiver_phase;
    const auto highest_delay = lowest_delay_ + static_cast<std::int32_t>(delays_) - 1;
    // Must come before group(), whose index is valid only for delays in this range.
    if (sender_delay < lowest_delay_ || sender_delay > highest_delay) {
        answer.no_pairs = no_pairs(sender_delay, direction);
        return answer;
    }
    const std::size_t at = group(sender_delay, direction, phase);
    answer.pair_count = pairs_between(at, at + 1);
    if (answer.pair_count == 0) {
        answer.no_pairs = no_pairs(sender_delay, direction);
        return answer;
    }
    // `pair_count` stays the full number even when `pairs` is too short: 5 matches with room for 2
    // give a count of 5 and 2 written, the first two in sender-major order.
    answer.pairs_written = std::min(answer.pair_count, pairs.size());
    const auto first = pairs_.begin() + static_cast<std::ptrdiff_t>(starts_[at]);
    std::copy(first, first + static_cast<std::ptrdiff_t>(answer.pairs_written), pairs.begin());
    return answer;
}

bool PairIndex::identify_many(std::span<const Plan> plans,
                              std::span<Identification> answers) const noexcept {
    // Checked before anything is written, so on false the answers are untouched. Answers beyond
    // the number of plans are left alone too.
    if (answers.size() < plans.size()) {
        return false;
    }
    for (std::size_t i = 0; i < plans.size(); ++i) {
        // With no room for pairs, each answer carries the count but lists none.
        answers[i] = identify(plans[i], {});
    }
    return true;
}

}  // namespace zarn_exchange
