// Topology::check, read_plan and PairIndex over random checked tables,
// requests and single-word changes, against the planner and against the
// rules as the tests write them (plan_rules).
//
// RapidCheck prints the seed and a shrunk counterexample on failure;
// RC_PARAMS="seed=N" runs the same cases again.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "plan_rules.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange {
namespace {

// Small tables of distinct tiles within the exchange's reach, so that each
// case can build its pair index; the tiles of the extreme timings often.
rc::Gen<std::vector<std::uint16_t>> small_table() {
    // The inRange generator below draws these tiles only rarely, so a quarter of the draws come
    // from this list to meet the extreme start delays often.
    const std::vector<std::uint16_t> edges = {0,    1,    2,    63,   1412, 1440, 1442,
                                              1471, 1472, 1504, 1988, 2016, 2047};
    // The unique generator keeps the entries distinct. The properties rely on it, since they
    // assert that from_table accepts each table.
    return rc::gen::suchThat(
        rc::gen::unique<std::vector<std::uint16_t>>(rc::gen::weightedOneOf<std::uint16_t>({
            {3, rc::gen::inRange<std::uint16_t>(0, static_cast<std::uint16_t>(EXCHANGE_TILES))},
            {1, rc::gen::elementOf(edges)},
        })),
        [](const std::vector<std::uint16_t>& table) {
            // With a single tile the second property could never draw a receiver other than its
            // sender. The upper bound keeps the index small: 48 tiles make at most 48 * 47 = 2256
            // ordered pairs.
            return table.size() >= 2 && table.size() <= 48;
        });
}

rc::Gen<std::uint32_t> count() {
    // The upper end of inRange is exclusive, so the + 1 lets MAX_COUNT itself be drawn. Two draws
    // in five take a count from the list.
    return rc::gen::weightedOneOf<std::uint32_t>({
        {3, rc::gen::inRange<std::uint32_t>(MIN_COUNT, MAX_COUNT + 1)},
        {2, rc::gen::elementOf(
                std::vector<std::uint32_t>{1, 3, 4, 5, 6, 51, 52, 53, 64, 65, 128, 129, 4148})},
    });
}

// Returns a reference into the caller's plan, so assigning through it changes that plan.
Row& row_of(Plan& plan, PlanRow row) {
    return row == PlanRow::Sender ? plan.sender : plan.receiver;
}

RC_GTEST_PROP(CheckProperties, PlansCheckReadAndIdentifyAsTheirOwn, ()) {
    const std::vector<std::uint16_t> entries = *small_table();
    const auto topology = Topology::from_table(entries);
    RC_ASSERT(topology.has_value());
    const PairIndex index(*topology);
    const auto tiles = static_cast<std::uint16_t>(entries.size());
    // Room for n * n pairs, more than the n * (n - 1) a table can have, so a listing is never cut
    // short and pairs_written must equal pair_count.
    std::vector<LogicalPair> pairs(entries.size() * entries.size());
    for (int n = 0; n < 20; ++n) {
        // Sender and receiver may come out equal. That request is refused, which exercises the
        // refusal branch below.
        const auto sender = *rc::gen::inRange<std::uint16_t>(0, tiles);
        const auto receiver = *rc::gen::inRange<std::uint16_t>(0, tiles);
        const std::uint32_t words = *count();
        const auto plan = topology->point_to_point(sender, receiver, words);
        // A refused request has no rows to offer, so empty ones are passed, and check must still
        // give the planner's own refusal.
        const auto checked = topology->check({sender, receiver, words}, plan.value_or(Plan{}));
        if (!plan) {
            RC_ASSERT(checked.refusal == plan.error());
            continue;
        }
        RC_ASSERT(checked.matches());
        const Identification identified = index.identify(*plan, pairs);
        RC_ASSERT(identified.reading.well_formed());
        RC_ASSERT(identified.reading.count == words);
        RC_ASSERT(identified.pairs_written == identified.pair_count);
        // The vector is reused by all twenty rounds. Entries from here on may be left from an
        // earlier plan and must not be read.
        const auto end = pairs.begin() + static_cast<std::ptrdiff_t>(identified.pairs_written);
        RC_ASSERT(std::find(pairs.begin(), end, LogicalPair{sender, receiver}) != end);
        for (auto pair = pairs.begin(); pair != end; ++pair) {
            // Finding the pair shows that it was not missed; planning each listed pair again shows
            // that none was listed wrongly.
            const auto other =
                topology->point_to_point(pair->sender_logical, pair->receiver_logical, words);
            RC_ASSERT(other.has_value() && *other == *plan);
        }
    }
}

// One word changed anywhere to any word: the check names exactly it, the
// rules find their first difference there too, and the reading either
// rebuilds the changed rows from other values or names a word no plan holds.
RC_GTEST_PROP(CheckProperties, OneWordChangedIsNamedByTheCheckAndTheRules, ()) {
    const std::vector<std::uint16_t> entries = *small_table();
    const auto topology = Topology::from_table(entries);
    RC_ASSERT(topology.has_value());
    const auto tiles = static_cast<std::uint16_t>(entries.size());
    const auto sender = *rc::gen::inRange<std::uint16_t>(0, tiles);
    // A tile sent to itself is refused before there is a plan to change.
    const auto receiver = *rc::gen::suchThat(rc::gen::inRange<std::uint16_t>(0, tiles),
                                             [&](std::uint16_t r) { return r != sender; });
    const std::uint32_t words = *count();
    const auto plan = topology->point_to_point(sender, receiver, words);
    // Even distinct tiles can have a start delay that does not fit. Such a case is discarded, not
    // counted as a failure.
    RC_PRE(plan.has_value());
    const PlanRow row = *rc::gen::element(PlanRow::Sender, PlanRow::Receiver);
    const auto at = *rc::gen::inRange<std::size_t>(0, ROW_WORDS);
    Plan changed = *plan;
    // Copied before the word is overwritten: the generators build on it, and the check must report
    // it as the expected word.
    const std::uint32_t was = row_of(changed, row)[at];
    // Random words seldom resemble an instruction, so most draws stay near the old word: one bit
    // flipped, or the low twelve bits replaced, as 0x12345678 with low 5 becomes 0x12345005. The
    // filter drops a draw equal to the old word, which would change nothing.
    const std::uint32_t word = *rc::gen::suchThat(
        rc::gen::weightedOneOf<std::uint32_t>({
            {2, rc::gen::arbitrary<std::uint32_t>()},
            {2, rc::gen::map(rc::gen::inRange<std::uint32_t>(0, 32),
                             [was](std::uint32_t bit) { return was ^ (1U << bit); })},
            {1, rc::gen::map(rc::gen::inRange<std::uint32_t>(0, 4096),
                             [was](std::uint32_t low) { return (was & ~0xFFFU) | low; })},
        }),
        [was](std::uint32_t w) { return w != was; });
    row_of(changed, row)[at] = word;

    const auto checked = topology->check({sender, receiver, words}, changed);
    RC_ASSERT(!checked.refusal.has_value() && checked.difference.has_value());
    RC_ASSERT(checked.difference->row == row && checked.difference->index == at);
    RC_ASSERT(checked.difference->found == word && checked.difference->expected == was);
    // The rules take physical tiles, hence the table's entries and not the logical numbers.
    const std::string rules =
        testing::disagreement(entries[sender], entries[receiver], words, changed);
    const std::string named =
        (row == PlanRow::Sender ? "sender word " : "receiver word ") + std::to_string(at);
    RC_ASSERT(rules.starts_with(named));

    const PlanReading reading = read_plan(changed);
    // A changed delay or count can give another valid plan. A reading has no displacement or mux
    // time, so zeros stand in for them, and the comparison must match on the remaining values.
    if (reading.well_formed()) {
        const Timing timing{.displacement = 0,
                            .direction = *reading.direction,
                            .mux_time = 0,
                            .sender_delay = *reading.sender_delay,
                            .receiver_phase = *reading.receiver_phase};
        RC_ASSERT(compare_plan(timing, *reading.count, changed).matches());
    } else {
        // The named word need not be the changed one, since a change can spoil the fit of a later
        // word. Only the report's own consistency is checked here.
        const MalformedWord& malformed = *reading.malformed;
        RC_ASSERT(malformed.word == row_of(changed, malformed.row)[malformed.index]);
    }
}

}  // namespace
}  // namespace zarn_exchange
