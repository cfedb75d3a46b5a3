// Rows held against a request (Topology::check) and read without one
// (read_plan, PairIndex::identify), against the planner and against the
// rules as the tests write them out (plan_rules).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pair_listing.hpp"
#include "plan_rules.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange {
namespace {

// Built on first use, so the lists of test parameters, which call plan_of before any test body
// runs, find it ready.
const Topology& k410() {
    static const Topology topology = Topology::k410();
    return topology;
}

// One index serves all the tests, as building it means going through more than two million ordered
// pairs. It is made from the static topology above, which lasts as long as the program.
const PairIndex& k410_index() {
    static const PairIndex index(k410());
    return index;
}

// For requests the planner accepts only: value() has nothing to give for a refused one.
Plan plan_of(std::uint16_t sender, std::uint16_t receiver, std::uint32_t count) {
    return k410().point_to_point(sender, receiver, count).value();
}

// Gives access to the caller's own row, so the plan must be one that may be written to; word_of
// below reads from a const plan.
Row& row_of(Plan& plan, PlanRow row) {
    return row == PlanRow::Sender ? plan.sender : plan.receiver;
}
std::uint32_t word_of(const Plan& plan, PlanRow row, std::size_t index) {
    return (row == PlanRow::Sender ? plan.sender : plan.receiver)[index];
}

// The counts where the rows change shape: trailing delays, the schedules'
// edges, the first packet's edge, the continuation's field, the largest.
constexpr std::array<std::uint32_t, 12> TELLING_COUNTS = {1,  3,  5,  6,   51,   52,
                                                          53, 64, 65, 129, 1000, 4148};

// Requests over the layout: every 37th sender to every 41st receiver, the
// pairs at the start delay's extremes (780 -> 0: -1, 90 -> 136: 189) and
// 780 -> 1 (start delay 0), at the telling counts.
std::vector<Request> sample_requests() {
    // The loops give 40 senders and 36 receivers, which meet once, at tile 333. With the seven
    // pairs written out here that makes 1446 pairs, and at twelve counts each 17352 requests.
    std::vector<Request> requests;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs = {
        {780, 0}, {781, 0}, {780, 1}, {90, 136}, {0, 1}, {7, 0}, {1471, 0}};
    for (std::uint16_t s = 0; s < K410_TILES; s = static_cast<std::uint16_t>(s + 37)) {
        for (std::uint16_t r = 5; r < K410_TILES; r = static_cast<std::uint16_t>(r + 41)) {
            // A tile to itself has no plan, and the users of this list call plan_of on its
            // requests without looking for a refusal.
            if (s != r) {
                pairs.emplace_back(s, r);
            }
        }
    }
    // The counts vary fastest, so twelve requests in a row share a pair. The tests that take every
    // nth request use strides with no factor in common with 12, so that they still meet all the
    // counts.
    for (const auto& [s, r] : pairs) {
        for (const std::uint32_t count : TELLING_COUNTS) {
            requests.push_back({s, r, count});
        }
    }
    return requests;
}

// "sender word 3 ..." of the independent checker's text: the row and word it names.
std::optional<std::pair<PlanRow, std::size_t>> word_named(const std::string& text) {
    for (const auto& [name, row] : {std::pair{"sender word ", PlanRow::Sender},
                                    std::pair{"receiver word ", PlanRow::Receiver}}) {
        const std::string prefix = name;
        if (text.starts_with(prefix) && text.size() > prefix.size()) {
            // Reads one digit, enough for indices 0 to 9. The size test before it makes sure that
            // there is a character after the prefix.
            return std::pair{row, static_cast<std::size_t>(text[prefix.size()] - '0')};
        }
    }
    // Reached also for the empty text of rows without a difference. It never equals a row and
    // index, so a test expecting a named word fails.
    return std::nullopt;
}

// The words one word of a plan is changed to: zero, each bit flipped, and
// the other words plans hold (the fixed words, delays, sends, schedules).
std::vector<std::uint32_t> replacements(std::uint32_t word) {
    // Words that are right in one place are the likeliest to be taken for right in another, so
    // each position is also given those of the other positions. The sends are encodable, so their
    // optionals hold a value.
    std::vector<std::uint32_t> words = {0,
                                        OPENING_WORD,
                                        CLOSING_WORD,
                                        RECEIVER_LEAD_WORD,
                                        RECEIVER_FIXED_XPIC_WORD,
                                        delay(0),
                                        delay(4),
                                        delay(139),
                                        delay(56),
                                        delay(57),
                                        delay_pic(51, 0, 0),
                                        delay_pic(52, 0, 0),
                                        delay_xpic(0, 0, 1600),
                                        delay_xpic(1, 0, 1600),
                                        send_off(0, 1, 0),
                                        send_off(0, 2, 0),
                                        *encode_send(52, 1, 0),
                                        *encode_send(52, 2, 0),
                                        *encode_send(63, 1, 0),
                                        *encode_send(0, 3, 0),
                                        *encode_send(52, 1, 1)};
    // The flips reach every field of the word, the operands that must stay fixed included.
    for (std::uint32_t bit = 0; bit < 32; ++bit) {
        words.push_back(word ^ (1U << bit));
    }
    // Drops the word itself if the list holds it, since putting it back would change nothing and
    // the check would rightly find no difference. At most 53 words remain.
    std::erase(words, word);
    return words;
}

// ---- Topology::check ----

TEST(CheckPlan, EveryPlanThePlannerMakesIsExactlyItsPlan) {
    // This is the positive half: the tests below change words and expect a difference, which would
    // mean little if untouched plans did not match.
    for (const Request& request : sample_requests()) {
        const Plan plan = plan_of(request.sender_logical, request.receiver_logical, request.count);
        const PlanCheck checked = k410().check(request, plan);
        EXPECT_TRUE(checked.matches())
            << request.sender_logical << "->" << request.receiver_logical << " " << request.count;
    }
}

// The name also becomes part of the test's name, so it must be unique in its list and made of
// letters, digits and underscores. The stream operator makes a failure print that name.
struct RefusedCase {
    std::string name;
    Request request;
    ExchangeError error;
    friend std::ostream& operator<<(std::ostream& out, const RefusedCase& c) {
        return out << c.name;
    }
};

class CheckRefused : public ::testing::TestWithParam<RefusedCase> {};

// A refused request has no right rows: whatever the rows, the refusal, the
// one the planner and the rules give, in their order.
TEST_P(CheckRefused, GivesThePlannersRefusalWhateverTheRows) {
    const auto& [name, request, error] = GetParam();
    // The rules take the logical tiles and look them up in the table themselves, so they can
    // refuse a tile that is not in it.
    const testing::PlanRequest rules_request{request.sender_logical, request.receiver_logical,
                                             request.count};
    // The expected refusal is first confirmed by the rules and by the planner. If either
    // disagrees, the case itself is wrong and check is not judged by it.
    ASSERT_EQ(testing::first_failing_check(k410().logical_to_physical(), rules_request), error);
    ASSERT_EQ(k410()
                  .point_to_point(request.sender_logical, request.receiver_logical, request.count)
                  .error(),
              error);
    // Empty rows belong to no plan, while those of 0 -> 1 are a real one. Neither may turn the
    // refusal into a difference or a match.
    for (const Plan& rows : {Plan{}, plan_of(0, 1, 53)}) {
        const PlanCheck checked = k410().check(request, rows);
        EXPECT_FALSE(checked.matches());
        EXPECT_EQ(checked.refusal, error);
        EXPECT_EQ(checked.difference, std::nullopt);
    }
}

// Several cases break two rules at once to fix the order: {3, 3, 0} is refused for its count and
// not as a duplicate, {1472, 1472} as a duplicate though the tile is not in the table, and {1472,
// 1473} for the sender's tile.
INSTANTIATE_TEST_SUITE_P(
    Requests, CheckRefused,
    ::testing::Values(
        RefusedCase{"count_zero", {0, 1, 0}, ExchangeError::Count{0}},
        RefusedCase{
            "count_past_the_largest", {0, 1, MAX_COUNT + 1}, ExchangeError::Count{MAX_COUNT + 1}},
        RefusedCase{"count_before_duplicate", {3, 3, 0}, ExchangeError::Count{0}},
        RefusedCase{"duplicate", {5, 5, 53}, ExchangeError::DuplicateTile{}},
        RefusedCase{"duplicate_before_lookup", {1472, 1472, 53}, ExchangeError::DuplicateTile{}},
        RefusedCase{"receiver_not_in_topology", {0, 1472, 53}, ExchangeError::Tile{1472}},
        RefusedCase{"sender_first", {1472, 1473, 53}, ExchangeError::Tile{1472}}),
    [](const auto& test) { return test.param.name; });

// The parameterized cases run as Requests/CheckRefused, so this plain test can share the suite
// name without sharing the fixture.
TEST(CheckRefused, AStartDelayThatDoesNotFit) {
    // Physical row 25 to row 0: a mux time past 112, a start delay below -1.
    const Topology beyond({0, 1600, 1632});
    // The request is in logical tiles: 2 is physical 1632 and 0 is physical 0. The rows passed are
    // empty, as the refusal comes from the request alone.
    const PlanCheck checked = beyond.check({2, 0, 53}, Plan{});
    EXPECT_EQ(checked.refusal, beyond.point_to_point(2, 0, 53).error());
    EXPECT_EQ(checked.refusal, ExchangeError::Schedule{ExchangeError::SENDER_DELAY});
}

// One word changed: the check names exactly that word, the word found, the
// plan's word and the role the explanation gives it; and the rules as the
// tests write them find a difference at the same word.
TEST(CheckPlan, NamesTheOneWordChangedWithItsRole) {
    // The sample runs through its twelve counts in order, and 41 leaves 5 when divided by 12, so
    // each step moves five counts on and twelve steps visit all of them.
    const std::vector<Request> requests = sample_requests();
    // Every 40th request of the sample: all the counts and many pairs still.
    for (std::size_t n = 0; n < requests.size(); n += 41) {
        const Request& request = requests[n];
        // The explanation is taken for its roles, which tell what each word of this plan is there
        // for. The plan in it is the one the changes start from.
        const PlanExplanation explanation =
            k410().explain(request.sender_logical, request.receiver_logical, request.count);
        const Plan plan = *explanation.plan;
        // The rules work on physical tiles while the request names logical ones. Sample tiles are
        // all in the layout, so the lookup has a value.
        const std::uint16_t sender = *k410().physical(request.sender_logical);
        const std::uint16_t receiver = *k410().physical(request.receiver_logical);
        for (const PlanRow row : {PlanRow::Sender, PlanRow::Receiver}) {
            const auto& roles = row == PlanRow::Sender ? explanation.sender_roles
                                                       : explanation.receiver_roles;
            for (std::size_t i = 0; i < ROW_WORDS; ++i) {
                for (const std::uint32_t word : replacements(word_of(plan, row, i))) {
                    // A fresh copy for each replacement, so that exactly one word differs from the
                    // plan whatever was tried before.
                    Plan changed = plan;
                    row_of(changed, row)[i] = word;
                    const PlanCheck checked = k410().check(request, changed);
                    ASSERT_EQ(checked.refusal, std::nullopt);
                    // The word found comes before the plan's word here. Both are plain integers,
                    // so the compiler would not notice them swapped.
                    const WordDifference expected{row, i, word, word_of(plan, row, i), roles[i]};
                    ASSERT_EQ(checked.difference, expected)
                        << request.sender_logical << "->" << request.receiver_logical << " "
                        << request.count << " word " << i << " = " << std::hex << word;
                    const std::string rules =
                        testing::disagreement(sender, receiver, request.count, changed);
                    // The text of the rules is reduced to the row and index it names, as their
                    // wording is not what is compared.
                    ASSERT_EQ(word_named(rules), std::pair(row, i)) << rules;
                }
            }
        }
    }
}

// Rows of one request checked against another: the first difference is the
// first word, in the check's order, that the rules as the tests write them
// find wrong.
TEST(CheckPlan, FindsTheFirstWordTheRulesFind) {
    const std::vector<Request> requests = sample_requests();
    // The start i % 5 shifts the others from one asked request to the next, and both strides pass
    // through all the counts. At i = 0 and j = 0 a request meets its own rows, so a match occurs
    // too.
    for (std::size_t i = 0; i < requests.size(); i += 29) {
        const Request& asked = requests[i];
        const std::uint16_t sender = *k410().physical(asked.sender_logical);
        const std::uint16_t receiver = *k410().physical(asked.receiver_logical);
        for (std::size_t j = i % 5; j < requests.size(); j += 97) {
            const Request& other = requests[j];
            const Plan rows = plan_of(other.sender_logical, other.receiver_logical, other.count);
            const PlanCheck checked = k410().check(asked, rows);
            ASSERT_EQ(checked.refusal, std::nullopt);
            const std::string rules = testing::disagreement(sender, receiver, asked.count, rows);
            // Different requests can have the same rows, so a match is not an error here. The
            // rules decide which answer is due.
            if (rules.empty()) {
                EXPECT_TRUE(checked.matches());
                continue;
            }
            ASSERT_FALSE(checked.matches()) << rules;
            // Rows of another request can differ in many words, so this pins the order of the
            // comparison: both sides must stop at the same first word.
            EXPECT_EQ(word_named(rules),
                      std::pair(checked.difference->row, checked.difference->index))
                << rules;
        }
    }
}

TEST(CheckPlan, OffersNoEvent) {
    // Made before the sink is installed: planning offers an event of its own, which would
    // otherwise be recorded and taken for one from the check.
    const Plan plan = plan_of(0, 1, 53);
    const auto sink = std::make_shared<testing::RecordingSink>();
    diagnostics::install_sink(sink);
    const PlanCheck checked = k410().check({0, 1, 53}, plan);
    // The sink is global, so it is removed before the expectations and later tests run without it.
    // The shared pointer keeps the recorded events readable.
    diagnostics::remove_sink();
    EXPECT_TRUE(checked.matches());
    EXPECT_TRUE(sink->events.empty());
}

// ---- read_plan and PairIndex::identify ----

// A well-formed reading holds every value, and rebuilding the rows from
// those values gives the rows back.
void expect_reading_rebuilds(const PlanReading& reading, const Plan& rows) {
    // All five values must be present before the lines below dereference them. A failed assertion
    // leaves only this helper; the calling test goes on.
    ASSERT_TRUE(reading.count && reading.sender_delay && reading.direction &&
                reading.receiver_phase && reading.schedule);
    // The schedule follows from the count alone, so a reading with a count and the schedule of
    // another would contradict itself.
    EXPECT_EQ(reading.schedule, receiver_schedule(*reading.count));
    // Only the values the rows give back are filled in. The two zeros are for values a reading
    // does not have, and the rows must match without them.
    const Timing timing{.displacement = 0,
                        .direction = *reading.direction,
                        .mux_time = 0,
                        .sender_delay = *reading.sender_delay,
                        .receiver_phase = *reading.receiver_phase};
    EXPECT_TRUE(compare_plan(timing, *reading.count, rows).matches());
}

TEST(ReadPlan, ReadsWhatThePlannerPutIntoTheRows) {
    for (const Request& request : sample_requests()) {
        const PlanExplanation explanation =
            k410().explain(request.sender_logical, request.receiver_logical, request.count);
        // The reading sees nothing but the words. The explanation holds the values the planner
        // worked with, so equality shows that none was lost on the way into the rows.
        const PlanReading reading = read_plan(*explanation.plan);
        ASSERT_TRUE(reading.well_formed())
            << request.sender_logical << "->" << request.receiver_logical << " " << request.count;
        EXPECT_EQ(reading.count, request.count);
        EXPECT_EQ(reading.sender_delay, explanation.timing->sender_delay);
        EXPECT_EQ(reading.direction, explanation.timing->direction);
        EXPECT_EQ(reading.receiver_phase, explanation.timing->receiver_phase);
        EXPECT_EQ(reading.schedule, explanation.schedule);
    }
}

// The rows to read and the whole complaint expected: the row, the index, the word as it stands
// there and the reason.
struct MalformedCase {
    std::string name;
    Plan rows;
    MalformedWord malformed;
    friend std::ostream& operator<<(std::ostream& out, const MalformedCase& c) {
        return out << c.name;
    }
};

// Takes the plan by value, so the base plans stay as they are and calls can be nested to change
// several words.
Plan changed(Plan plan, PlanRow row, std::size_t index, std::uint32_t word) {
    row_of(plan, row)[index] = word;
    return plan;
}

// Joins rows of two plans. Each row can be valid alone while the pair is not, as when the
// receiver's schedule is for another count than the sender's words.
Plan with_rows(const Row& sender, const Row& receiver) { return {sender, receiver}; }

constexpr PlanRow S = PlanRow::Sender;
constexpr PlanRow R = PlanRow::Receiver;

// The expected word is read from the changed rows themselves, so a case cannot state a word its
// rows do not hold.
MalformedCase malformed_case(std::string name, const Plan& rows, PlanRow row, std::size_t index,
                             Malformation reason) {
    return {std::move(name), rows, MalformedWord{row, index, word_of(rows, row, index), reason}};
}

std::vector<MalformedCase> malformed_cases() {
    // Its sender row is the opening, the start delay, the send and the closing word at indices 0
    // to 3. The indices in the cases below follow from that order.
    const Plan p53 = plan_of(0, 1, 53);   // start delay 139, phase 0
    // Without a start delay the send moves up to index 1 and the trailing delay to index 2, where
    // the two trailing delay cases change it.
    const Plan p1 = plan_of(780, 0, 1);   // no start delay, trailing delay 4
    // The send carries 64 words and the send-off at index 3 the other 65.
    const Plan p129 = plan_of(0, 1, 129);  // a send-off
    const Plan p20 = plan_of(0, 1, 20);
    const Plan p52 = plan_of(0, 1, 52);
    // The operands hold the words less one: send_off(4095, 1, 0) stands for 4096 words, which with
    // the first 64 make 4160, more than the 4148 a plan carries. For phase 0 the receiver's word 3
    // is delay_pic(51, 0, 0), so 52 reads as the odd phase 1 and 51 + 64 as phase 64, beyond
    // reach. The last case breaks both rows to show that the sender's word is named first.
    return {
        malformed_case("opening_missing", changed(p53, S, 0, 0), S, 0, Malformation::FixedWord),
        malformed_case("delay_where_the_send_must_be", changed(p53, S, 2, delay(53)), S, 2,
                       Malformation::Format),
        malformed_case("nothing_after_the_opening", changed(Plan{}, S, 0, OPENING_WORD), S, 1,
                       Malformation::Format),
        malformed_case("send_with_a_base_word", changed(p53, S, 2, *encode_send(52, 1, 8)), S, 2,
                       Malformation::FixedOperand),
        malformed_case("send_in_a_direction_no_route_has",
                       changed(p53, S, 2, *encode_send(52, 3, 0)), S, 2, Malformation::Direction),
        malformed_case("send_off_in_another_direction", changed(p129, S, 3, send_off(64, 2, 0)), S,
                       3, Malformation::Direction),
        malformed_case("send_off_after_a_short_packet",
                       changed(changed(p20, S, 3, send_off(4, 1, 0)), S, 4, CLOSING_WORD), S, 3,
                       Malformation::ShortPacket),
        malformed_case("more_words_than_a_plan_carries", changed(p129, S, 3, send_off(4095, 1, 0)),
                       S, 3, Malformation::CountRange),
        malformed_case("trailing_delay_missing", changed(changed(p1, S, 2, CLOSING_WORD), S, 3, 0),
                       S, 2, Malformation::TrailingDelay),
        malformed_case("trailing_delay_of_another_value", changed(p1, S, 2, delay(3)), S, 2,
                       Malformation::TrailingDelay),
        malformed_case("trailing_delay_where_none_fits",
                       changed(changed(p53, S, 3, delay(0)), S, 4, CLOSING_WORD), S, 3,
                       Malformation::TrailingDelay),
        malformed_case("a_word_after_the_closing_word", changed(p53, S, 5, 1), S, 5,
                       Malformation::NotZero),
        malformed_case("receiver_lead_missing", changed(p53, R, 0, 0), R, 0,
                       Malformation::FixedWord),
        malformed_case("receiver_fixed_xpic_changed", changed(p53, R, 2, delay_xpic(111, 0, 0)), R,
                       2, Malformation::FixedWord),
        malformed_case("schedule_of_another_count",
                       with_rows(p53.sender, plan_of(0, 1, 54).receiver), R, 4,
                       Malformation::ScheduleCount),
        malformed_case("delay_of_a_short_schedule", changed(p20, R, 5, delay(25)), R, 5,
                       Malformation::ScheduleCount),
        malformed_case("schedule_of_another_shape", with_rows(p20.sender, p53.receiver), R, 3,
                       Malformation::Format),
        malformed_case("odd_receiver_phase", changed(p53, R, 3, delay_pic(52, 0, 0)), R, 3,
                       Malformation::ReceiverPhase),
        malformed_case("receiver_phase_beyond_reach", changed(p53, R, 3, delay_pic(51 + 64, 0, 0)),
                       R, 3, Malformation::ReceiverPhase),
        malformed_case("exactly_52_read_as_53", with_rows(p53.sender, p52.receiver), R, 3,
                       Malformation::ReceiverPhase),
        malformed_case("schedule_operand_fixed_at_1600", changed(p53, R, 4, delay_xpic(0, 0, 1601)),
                       R, 4, Malformation::FixedOperand),
        malformed_case("pic_b_set", changed(p53, R, 3, delay_pic(51, 1, 0)), R, 3,
                       Malformation::FixedOperand),
        malformed_case("receiver_closing_missing", changed(p53, R, 6, 0), R, 6,
                       Malformation::FixedWord),
        malformed_case("sender_first", changed(changed(p53, R, 0, 0), S, 5, 1), S, 5,
                       Malformation::NotZero),
    };
}

class ReadMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(ReadMalformed, NamesTheFirstWordNoPlanHoldsAndWhy) {
    const auto& [name, rows, malformed] = GetParam();
    const PlanReading reading = read_plan(rows);
    EXPECT_EQ(reading.malformed, malformed);
    // With an empty span only the count and the reason are asked for. Rows that are no plan must
    // give no pairs, even where the reading recovered some values.
    const Identification identified = k410_index().identify(rows, {});
    EXPECT_EQ(identified.pair_count, 0U);
    EXPECT_EQ(identified.no_pairs, NoPairs{});  // NotAPlan
}

// The cases need the planner, so they are built by a function when the tests are registered and
// not as constants.
INSTANTIATE_TEST_SUITE_P(Rows, ReadMalformed, ::testing::ValuesIn(malformed_cases()),
                         [](const auto& test) { return test.param.name; });

TEST(ReadPlan, KeepsWhatItReadBeforeAMalformedWord) {
    // Only the receiver's first word is spoiled. The sender row is whole, so everything it gives
    // must still be read.
    const PlanReading reading = read_plan(changed(plan_of(0, 1, 53), R, 0, 0));
    EXPECT_EQ(reading.count, 53U);
    EXPECT_EQ(reading.sender_delay, 139);
    EXPECT_EQ(reading.direction, 1U);
    // The phase comes from a later word than the malformed one, and is still given.
    EXPECT_EQ(reading.receiver_phase, 0U);
    // A send in a direction no route has still gives its words to the count.
    const PlanReading misdirected =
        read_plan(changed(plan_of(0, 1, 129), S, 2, *encode_send(63, 3, 0)));
    // 64 words of the send and 65 of the send-off. The direction stays empty, because 3 belongs to
    // no route.
    EXPECT_EQ(misdirected.count, 129U);
    EXPECT_EQ(misdirected.direction, std::nullopt);
    // Zero rows lack even the opening word, so no value may be made up from them.
    const PlanReading unread = read_plan(Plan{});
    EXPECT_EQ(unread.count, std::nullopt);
    EXPECT_EQ(unread.sender_delay, std::nullopt);
}

// One word changed: either the rows are still a plan (of other values,
// which rebuild them), or the reading names a malformed word that is the
// changed one or one after it, whose fit the change took away.
TEST(ReadPlan, OneWordChangedIsAnotherPlanOrMalformedThereOrLater) {
    const std::vector<Request> requests = sample_requests();
    // 11 is one less than the twelve counts of a pair, so each step falls on the count before the
    // last one and all of them are met.
    for (std::size_t n = 0; n < requests.size(); n += 11) {
        const Request& request = requests[n];
        const Plan plan = plan_of(request.sender_logical, request.receiver_logical, request.count);
        const PlanReading original = read_plan(plan);
        for (const PlanRow row : {PlanRow::Sender, PlanRow::Receiver}) {
            for (std::size_t i = 0; i < ROW_WORDS; ++i) {
                for (const std::uint32_t word : replacements(word_of(plan, row, i))) {
                    const Plan rows = changed(plan, row, i, word);
                    const PlanReading reading = read_plan(rows);
                    if (reading.well_formed()) {
                        expect_reading_rebuilds(reading, rows);
                        // The readings must differ because the rows do: one set of values rebuilds
                        // only one pair of rows.
                        EXPECT_NE(reading, original);
                        continue;
                    }
                    const MalformedWord& malformed = *reading.malformed;
                    // The sender row is read first and sets the count that the receiver's schedule
                    // must fit. A changed sender word can therefore show up in the receiver row,
                    // but a changed receiver word can never make a sender word malformed.
                    const bool there_or_later = malformed.row == row ? malformed.index >= i
                                                                     : malformed.row == R;
                    EXPECT_TRUE(there_or_later)
                        << request.sender_logical << "->" << request.receiver_logical << " "
                        << request.count << ": word " << i << " changed, word " << malformed.index
                        << " named";
                    // The report must quote the word from the changed rows, not the one the plan
                    // had there.
                    EXPECT_EQ(malformed.word, word_of(rows, malformed.row, malformed.index));
                }
            }
        }
    }
}

// Every pair of the layout listed once by the identifications of their
// plans; the slow suite does it at several counts.
TEST(Identify, ListsEveryPairOfTheLayoutOnceAtOneCount) {
    // One count keeps this quick enough for the ordinary run, and the index is the one the other
    // tests share.
    testing::expect_identify_lists_every_pair_once(k410(), k410_index(), 53);
}

TEST(Identify, WritesAsManyPairsAsTheSpanHolds) {
    const Plan plan = plan_of(0, 1, 53);
    // Deliberately smaller than the number of pairs with this plan, which the assertion below
    // confirms. Otherwise the listing would not be cut short and the test would show nothing.
    std::array<LogicalPair, 3> first{};
    const Identification some = k410_index().identify(plan, first);
    ASSERT_GT(some.pair_count, first.size());
    EXPECT_EQ(some.pairs_written, first.size());
    // Sized by the count of the first call: a caller can ask for the number, make room and ask
    // again.
    std::vector<LogicalPair> all(some.pair_count);
    const Identification every = k410_index().identify(plan, all);
    EXPECT_EQ(every.pair_count, some.pair_count);
    // A short span gets the beginning of the full listing, in the same order, not some other
    // choice of pairs.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), all.begin()));
    // 0 -> 1 is the first pair in sender-major order whose plan these are.
    EXPECT_EQ(first[0], (LogicalPair{0, 1}));
    // The count does not depend on the room given, so an empty span is a way to ask for the number
    // alone.
    const Identification none = k410_index().identify(plan, {});
    EXPECT_EQ(none.pair_count, some.pair_count);
    EXPECT_EQ(none.pairs_written, 0U);
}

// Rows that read as a plan but belong to no pair, with the answer expected: the value that rules
// them out, and the lowest and highest that the pairs do reach.
struct UnmatchedCase {
    std::string name;
    Plan rows;
    NoPairs no_pairs;
    friend std::ostream& operator<<(std::ostream& out, const UnmatchedCase& c) {
        return out << c.name;
    }
};

class IdentifyUnmatched : public ::testing::TestWithParam<UnmatchedCase> {};

TEST_P(IdentifyUnmatched, SaysWhichValueNoPairReachesAndWhatTheyReach) {
    const auto& [name, rows, no_pairs] = GetParam();
    const Identification identified = k410_index().identify(rows, {});
    // Sets these cases apart from the malformed ones: the words are fine, and only the topology
    // has no pair for them.
    ASSERT_TRUE(identified.reading.well_formed());
    EXPECT_EQ(identified.pair_count, 0U);
    // The values are tried in turn: the start delay, then the direction among pairs with that
    // delay, then the phase among pairs with both. A delay of 190 is answered with -1 to 189. The
    // delay -1 with direction 1 is answered with 2 to 2, as the pairs with that delay all have
    // direction 2.
    EXPECT_EQ(identified.no_pairs, no_pairs);
}

// Only 780 -> 0 and 781 -> 0 (physical 1440 and 1442 to 0) have the start
// delay -1: direction 2, receiver phase 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, IdentifyUnmatched,
    ::testing::Values(UnmatchedCase{"start_delay_past_every_pair",
                                    changed(plan_of(0, 1, 53), S, 1, delay(190)),
                                    {NoPairs::Reason::StartDelay, -1, 189}},
                      UnmatchedCase{"largest_start_delay_a_word_holds",
                                    changed(plan_of(0, 1, 53), S, 1, delay(524287)),
                                    {NoPairs::Reason::StartDelay, -1, 189}},
                      UnmatchedCase{"direction_of_no_pair_with_that_start_delay",
                                    changed(plan_of(780, 0, 53), S, 1, *encode_send(52, 1, 0)),
                                    {NoPairs::Reason::Direction, 2, 2}},
                      UnmatchedCase{
                          "phase_of_no_pair_with_that_start_delay_and_direction",
                          with_rows(plan_of(780, 0, 53).sender, plan_of(0, 2, 53).receiver),
                          {NoPairs::Reason::ReceiverPhase, 0, 0}}),
    [](const auto& test) { return test.param.name; });

// The pairs whose plan `plan` is, by a scan of every pair in sender-major order.
std::vector<LogicalPair> scanned_pairs(const Topology& topology, const Plan& plan,
                                       std::uint32_t count) {
    // A slow reference for the index: it plans each pair afresh and compares whole rows, without
    // reading any value out of them.
    std::vector<LogicalPair> pairs;
    const auto tiles = static_cast<std::uint16_t>(topology.size());
    for (std::uint16_t s = 0; s < tiles; ++s) {
        for (std::uint16_t r = 0; r < tiles; ++r) {
            // Refused pairs, such as a tile to itself, have no rows and are passed over before the
            // comparison.
            if (const auto other = topology.point_to_point(s, r, count); other && *other == plan) {
                pairs.push_back({s, r});
            }
        }
    }
    return pairs;
}

TEST(Identify, TablesUsedAsGiven) {
    // Two logical tiles on one physical tile plan between themselves; a
    // receiver beyond the exchange's reach (2100, row 32) gives words whose
    // phase overflows, which no reading gives back: none of its pairs is held.
    const Topology table({0, 0, 2, 2100});
    const PairIndex index(table);
    // Four tiles make 4 * 3 = 12 ordered pairs, and the three with logical tile 3 as receiver are
    // left out: 9 are held.
    EXPECT_EQ(index.size(), 4U * 3U - 3U);
    // The last pair has tile 3 as sender. Being out of reach rules it out only as a receiver, so
    // this pair must be found.
    for (const auto& [s, r] :
         {std::pair{0, 1}, std::pair{1, 0}, std::pair{2, 0}, std::pair{3, 2}}) {
        const auto sender = static_cast<std::uint16_t>(s);
        const auto receiver = static_cast<std::uint16_t>(r);
        const Plan plan = *table.point_to_point(sender, receiver, 53);
        // Room for all twelve ordered pairs, so no listing is cut short.
        std::array<LogicalPair, 12> pairs{};
        const Identification identified = index.identify(plan, pairs);
        const std::vector<LogicalPair> scanned = scanned_pairs(table, plan, 53);
        // Must hold before the comparison below, which reads as many entries of the array as the
        // scan found.
        ASSERT_EQ(identified.pair_count, scanned.size());
        EXPECT_TRUE(std::equal(scanned.begin(), scanned.end(), pairs.begin()));
        // Guards against both sides agreeing on an empty list: the pair that was planned has to be
        // in it.
        EXPECT_NE(std::find(scanned.begin(), scanned.end(), LogicalPair{sender, receiver}),
                  scanned.end());
    }
    const Topology one({0});
    // One tile has no pair at all. The plan comes from the K410 layout, so its words are well
    // formed and only the lack of pairs is at fault.
    const Identification nothing = PairIndex(one).identify(plan_of(0, 1, 53), {});
    ASSERT_TRUE(nothing.no_pairs.has_value());
    EXPECT_EQ(nothing.no_pairs->reason, NoPairs::Reason::StartDelay);
    // With no pair there is no start delay to report, and the empty range shows as a lowest value
    // above the highest.
    EXPECT_GT(nothing.no_pairs->lowest, nothing.no_pairs->highest);
}

TEST(Identify, CountsThePairsAScanOfEveryPairFinds) {
    for (const Request& request :
         {Request{0, 1, 53}, Request{780, 0, 1}, Request{90, 136, 52}, Request{700, 3, 4148}}) {
        // The four requests differ in count as well as in pair, with a trailing delay, exactly 52
        // words and the largest count among them.
        const Plan plan = plan_of(request.sender_logical, request.receiver_logical, request.count);
        EXPECT_EQ(k410_index().identify(plan, {}).pair_count,
                  scanned_pairs(k410(), plan, request.count).size());
    }
}

TEST(Identify, ManyPlansAsOneAtATime) {
    std::vector<Plan> plans;
    for (const Request& request : sample_requests()) {
        plans.push_back(plan_of(request.sender_logical, request.receiver_logical, request.count));
    }
    // Rows that are no plan, and below them a plan no pair has, so that the batch mixes all the
    // kinds of answer.
    plans.push_back(Plan{});
    plans.push_back(changed(plan_of(0, 1, 53), S, 1, delay(190)));
    std::vector<Identification> answers(plans.size());
    ASSERT_TRUE(k410_index().identify_many(plans, answers));
    for (std::size_t i = 0; i < plans.size(); ++i) {
        // The batch call takes no room for pairs, so the single call it is compared with is given
        // none either.
        EXPECT_EQ(answers[i], k410_index().identify(plans[i], {}));
    }
    // One answer too few: the whole batch is refused and nothing is written. The first plan does
    // have pairs, so a first answer still at its default shows that the work never began.
    std::vector<Identification> short_of_one(plans.size() - 1);
    EXPECT_FALSE(k410_index().identify_many(plans, short_of_one));
    EXPECT_EQ(short_of_one.front(), Identification{});
}

}  // namespace
}  // namespace zarn_exchange
