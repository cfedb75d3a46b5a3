// The planner over inputs that no table lists: random topologies, random
// tiles in and out of them, and counts from the whole 32-bit range.
//
// - Over any table (entries anywhere in 0..65535, used as given), each
//   request fails with the first check it breaks, in the planner's order, or
//   gives rows of the documented shape.
// - Over tables that Topology::from_table accepts, each word of a plan means
//   what the rules say: every operand decoded and compared, unmasked, with
//   the value its rule gives; and the explanation of the request tells the
//   same story as the words.
//
// RapidCheck prints the seed and a shrunk counterexample on failure;
// RC_PARAMS="seed=N" (or the printed reproduce=...) runs the same cases again.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange {
namespace {

struct Request {
    std::uint16_t sender;
    std::uint16_t receiver;
    std::uint32_t count;
    friend std::ostream& operator<<(std::ostream& out, const Request& r) {
        return out << r.sender << "->" << r.receiver << " (" << r.count << " words)";
    }
};

// Tiles where the start delay nears or passes its limits: from 1440 or 1442
// to 0 or 2 it is -1 to 3, from rows 23 and beyond it can fall below -1.
const std::vector<std::uint16_t> EDGE_TILES = {0, 1, 2, 1412, 1440, 1442, 1471, 1472, 1504, 2016, 65535};

// Physical numbers: mostly on the layout, some beyond it (rows 23 to 31 and
// the unused high bits), and the edge tiles.
rc::Gen<std::uint16_t> physical_tile() {
    return rc::gen::weightedOneOf<std::uint16_t>({
        {6, rc::gen::inRange<std::uint16_t>(0, K410_TILES)},
        {3, rc::gen::arbitrary<std::uint16_t>()},
        {1, rc::gen::elementOf(EDGE_TILES)},
    });
}

// Tables of any length; some of edge tiles alone, where trailing delays and
// refused start delays are common.
rc::Gen<std::vector<std::uint16_t>> table() {
    return rc::gen::weightedOneOf<std::vector<std::uint16_t>>({
        {3, rc::gen::container<std::vector<std::uint16_t>>(physical_tile())},
        {1, rc::gen::mapcat(rc::gen::inRange<std::size_t>(0, 3000),
                            [](std::size_t length) {
                                return rc::gen::container<std::vector<std::uint16_t>>(
                                    length, physical_tile());
                            })},
        {2, rc::gen::container<std::vector<std::uint16_t>>(rc::gen::elementOf(EDGE_TILES))},
    });
}

// A logical tile: mostly one the table has, else any, or just past its end.
rc::Gen<std::uint16_t> logical_tile(std::size_t table_length) {
    const auto past_end = static_cast<std::uint16_t>(std::min<std::size_t>(table_length, 65535));
    if (table_length == 0) {
        return rc::gen::oneOf(rc::gen::arbitrary<std::uint16_t>(), rc::gen::just(past_end));
    }
    return rc::gen::weightedOneOf<std::uint16_t>({
        {8, rc::gen::inRange<std::uint16_t>(0, past_end)},
        {1, rc::gen::arbitrary<std::uint16_t>()},
        {1, rc::gen::just(past_end)},
    });
}

// Counts across the whole range, with the edges of every branch of the rows.
rc::Gen<std::uint32_t> word_count() {
    constexpr std::uint32_t MAX = std::numeric_limits<std::uint32_t>::max();
    return rc::gen::weightedOneOf<std::uint32_t>({
        {4, rc::gen::inRange<std::uint32_t>(0, 4200)},
        {2, rc::gen::inRange<std::uint32_t>(0, 8)},
        {1, rc::gen::inRange<std::uint32_t>(0, MAX)},
        {2, rc::gen::elementOf(std::vector<std::uint32_t>{0, 1, 4, 5, 6, 51, 52, 53, 64, 65, 128,
                                                          129, 4148, 4149, MAX})},
    });
}

rc::Gen<Request> request(std::size_t table_length) {
    return rc::gen::construct<Request>(logical_tile(table_length), logical_tile(table_length), word_count());
}

// The planner's checks in their order, written out from its documentation.
std::optional<ExchangeError> first_failing_check(const std::vector<std::uint16_t>& table,
                                                 const Request& r) {
    if (r.count < MIN_COUNT || r.count > MAX_COUNT) {
        return ExchangeError::Count{r.count};
    }
    if (r.sender == r.receiver) {
        return ExchangeError::DuplicateTile{};
    }
    if (r.sender >= table.size()) {
        return ExchangeError::Tile{r.sender};
    }
    if (r.receiver >= table.size()) {
        return ExchangeError::Tile{r.receiver};
    }
    const std::int32_t sender_delay = 111 - time_to_mux(table[r.sender], table[r.receiver]);
    if (sender_delay < -1 || sender_delay > 0x7FFFF) {
        return ExchangeError::Schedule{ExchangeError::SENDER_DELAY};
    }
    return std::nullopt;
}

// The words of a row up to its zero fill, decoded.
std::vector<DecodedWord> used_words(const Row& row) {
    const auto last = std::find_if(row.rbegin(), row.rend(), [](std::uint32_t w) { return w != 0; });
    std::vector<DecodedWord> words;
    std::transform(row.begin(), last.base(), std::back_inserter(words), decode_word);
    return words;
}

void check_sender_row(const Row& row, const Request& r, std::uint32_t direction_code,
                      std::int32_t sender_delay) {
    const std::vector<DecodedWord> words = used_words(row);
    RC_ASSERT(words.size() >= 3U);
    RC_ASSERT(words.size() <= 5U);
    RC_ASSERT(words.front().format == WordFormat::Opening);
    RC_ASSERT(words.back().format == WordFormat::Closing);

    // Between them: the start delay, the first packet, its continuation and
    // the trailing delay, each only when it applies.
    std::size_t at = 1;
    const auto next = [&]() -> const DecodedWord& {
        RC_ASSERT(at + 1 < words.size());  // the closing word must still follow
        return words[at++];
    };
    if (sender_delay >= 0) {
        const DecodedWord& start = next();
        RC_ASSERT(start.format == WordFormat::Delay);
        RC_ASSERT(start.cycles == static_cast<std::uint32_t>(sender_delay));
    }
    const DecodedWord& send = next();
    RC_ASSERT(send.format == WordFormat::Send);
    RC_ASSERT(send.count_minus_one + 1 == std::min<std::uint32_t>(r.count, 64));
    RC_ASSERT(send.direction == direction_code);
    RC_ASSERT(send.base_word == 0U);
    if (r.count > 64) {
        const DecodedWord& rest = next();
        RC_ASSERT(rest.format == WordFormat::SendOff);
        RC_ASSERT(rest.count_minus_one + 1 == r.count - 64);
        RC_ASSERT(rest.direction == direction_code);
        RC_ASSERT(rest.base_word == 0U);
    }
    const std::int32_t trailing_delay = 4 - sender_delay - static_cast<std::int32_t>(r.count);
    if (trailing_delay >= 0) {
        const DecodedWord& trailing = next();
        RC_ASSERT(trailing.format == WordFormat::Delay);
        RC_ASSERT(trailing.cycles == static_cast<std::uint32_t>(trailing_delay));
    }
    RC_ASSERT(at == words.size() - 1);
}

void check_receiver_row(const Row& row, const Request& r) {
    const std::vector<DecodedWord> words = used_words(row);
    RC_ASSERT(words.size() == 7U);
    RC_ASSERT(row[0] == RECEIVER_LEAD_WORD);
    RC_ASSERT(words[1].format == WordFormat::Opening);
    RC_ASSERT(row[2] == delay_xpic(112, 0, 0));
    // Up to 51 words the xpic word comes first, from 52 on the pic word.
    const bool short_transfer = r.count <= 51;
    RC_ASSERT(words[3].format == (short_transfer ? WordFormat::DelayXpic : WordFormat::DelayPic));
    RC_ASSERT(words[4].format == (short_transfer ? WordFormat::DelayPic : WordFormat::DelayXpic));
    RC_ASSERT(words[5].format == WordFormat::Delay);
    RC_ASSERT(words[5].cycles == (short_transfer ? r.count + 4 : 56U));
    RC_ASSERT(words[6].format == WordFormat::Closing);
}

// Keeps the requests of the events it is offered.
class RecordingSink : public diagnostics::Sink {
public:
    diagnostics::Level max_level() const noexcept override { return diagnostics::Level::Debug; }
    void record(const diagnostics::Event& event) noexcept override {
        if (event.fields.size() == 3) {
            events.push_back({static_cast<std::uint16_t>(event.fields[0].value),
                              static_cast<std::uint16_t>(event.fields[1].value),
                              static_cast<std::uint32_t>(event.fields[2].value)});
        } else {
            events.push_back({0, 0, 0});
        }
    }
    std::vector<Request> events;
};

RC_GTEST_PROP(PlannerProperties, FirstFailingCheckOrAPlanOfTheDocumentedShape, ()) {
    const std::vector<std::uint16_t> entries = *table();
    const Topology topology(entries);
    const auto requests = *rc::gen::mapcat(rc::gen::inRange<std::size_t>(1, 200), [&](std::size_t n) {
        return rc::gen::container<std::vector<Request>>(n, request(entries.size()));
    });
    const auto sink = std::make_shared<RecordingSink>();
    const diagnostics::ScopedSink scoped(sink);

    for (const Request& r : requests) {
        sink->events.clear();
        const auto plan = topology.point_to_point(r.sender, r.receiver, r.count);
        const auto expected_error = first_failing_check(entries, r);
        if (expected_error) {
            RC_ASSERT(!plan.has_value());
            RC_ASSERT(to_string(plan.error()) == to_string(*expected_error));
            RC_ASSERT(plan.error() == *expected_error);
            RC_ASSERT(sink->events.empty());  // failed calls offer no event
            continue;
        }
        RC_ASSERT(plan.has_value());
        const std::uint32_t sender = entries[r.sender];
        const std::uint32_t receiver = entries[r.receiver];
        check_sender_row(plan->sender, r, direction(sender, receiver),
                         111 - time_to_mux(sender, receiver));
        check_receiver_row(plan->receiver, r);
        RC_ASSERT(sink->events.size() == 1U);
        RC_ASSERT(sink->events[0].sender == r.sender);
        RC_ASSERT(sink->events[0].receiver == r.receiver);
        RC_ASSERT(sink->events[0].count == r.count);
    }
}

// ---- What each word means ----

// The words a rule says a row holds, with the operands each must decode to,
// written out from the planner's documentation; compared with the decoded
// words, operand by operand, with nothing masked. Returns what disagrees.
struct ExpectedWord {
    WordFormat format;
    std::vector<std::pair<std::uint32_t DecodedWord::*, std::int64_t>> operands;
    const char* rule;
};

std::string compare_row(const char* side, const Row& row, const std::vector<ExpectedWord>& expected) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        const DecodedWord word = decode_word(row[i]);
        if (i >= expected.size()) {
            if (row[i] != 0) {
                return std::string(side) + " word " + std::to_string(i) + " is not 0";
            }
            continue;
        }
        if (word.format != expected[i].format) {
            return std::string(side) + " word " + std::to_string(i) + " is not the " + expected[i].rule;
        }
        for (const auto& [member, value] : expected[i].operands) {
            if (std::int64_t{word.*member} != value) {
                return std::string(side) + " word " + std::to_string(i) + " (" + expected[i].rule +
                       ") holds " + std::to_string(word.*member) + ", its rule gives " + std::to_string(value);
            }
        }
    }
    return {};
}

std::string disagreement(std::uint32_t sender, std::uint32_t receiver, std::uint32_t count, const Plan& plan) {
    using D = DecodedWord;
    const std::int64_t start_delay = 111 - std::int64_t{time_to_mux(sender, receiver)};
    const std::int64_t phase = (receiver / 64) * 2;
    const std::int64_t direction_code = direction(sender, receiver);
    const std::int64_t words = count;
    std::vector<ExpectedWord> sender_row{{WordFormat::Opening, {}, "opening word"}};
    if (start_delay >= 0) {
        sender_row.push_back({WordFormat::Delay, {{&D::cycles, start_delay}}, "start delay"});
    }
    sender_row.push_back({WordFormat::Send,
                          {{&D::count_minus_one, std::min<std::int64_t>(words, 64) - 1},
                           {&D::direction, direction_code},
                           {&D::base_word, 0}},
                          "send of the first packet"});
    if (words > 64) {
        sender_row.push_back({WordFormat::SendOff,
                              {{&D::count_minus_one, words - 65}, {&D::direction, direction_code}, {&D::base_word, 0}},
                              "send-off of the rest"});
    }
    if (const std::int64_t trailing = 4 - start_delay - words; trailing >= 0) {
        sender_row.push_back({WordFormat::Delay, {{&D::cycles, trailing}}, "trailing delay"});
    }
    sender_row.push_back({WordFormat::Closing, {}, "closing word"});

    const ExpectedWord xpic_112{WordFormat::DelayXpic, {{&D::a, 112}, {&D::b, 0}, {&D::c, 0}}, "fixed xpic"};
    std::vector<ExpectedWord> receiver_row{{WordFormat::Data, {{&D::word, 1}}, "lead word"},
                                           {WordFormat::Opening, {}, "opening word"},
                                           xpic_112};
    if (words <= 51) {
        receiver_row.push_back({WordFormat::DelayXpic, {{&D::a, words - 1}, {&D::b, 0}, {&D::c, 1600}}, "xpic of count - 1"});
        receiver_row.push_back({WordFormat::DelayPic, {{&D::a, 51 - words + phase}, {&D::b, 0}, {&D::c, 0}}, "pic of 51 - count + phase"});
        receiver_row.push_back({WordFormat::Delay, {{&D::cycles, words + 4}}, "delay of count + 4"});
    } else if (words == 52) {
        receiver_row.push_back({WordFormat::DelayPic, {{&D::a, phase + 50}, {&D::b, 0}, {&D::c, 0}}, "pic of phase + 50"});
        receiver_row.push_back({WordFormat::DelayXpic, {{&D::a, 0}, {&D::b, 0}, {&D::c, 1600}}, "xpic of 0"});
        receiver_row.push_back({WordFormat::Delay, {{&D::cycles, 56}}, "delay of 56"});
    } else {
        receiver_row.push_back({WordFormat::DelayPic, {{&D::a, phase + 51}, {&D::b, 0}, {&D::c, 0}}, "pic of phase + 51"});
        receiver_row.push_back({WordFormat::DelayXpic, {{&D::a, words - 53}, {&D::b, 0}, {&D::c, 1600}}, "xpic of count - 53"});
        receiver_row.push_back({WordFormat::Delay, {{&D::cycles, 56}}, "delay of 56"});
    }
    receiver_row.push_back({WordFormat::Closing, {}, "closing word"});

    const std::string sender_disagrees = compare_row("sender", plan.sender, sender_row);
    return sender_disagrees.empty() ? compare_row("receiver", plan.receiver, receiver_row) : sender_disagrees;
}

// The part each word plays, as the explanation gives it, against its format.
bool role_fits(WordRole role, const DecodedWord& word) {
    switch (role) {
    case WordRole::Unused: return word.word == 0;
    case WordRole::Opening: return word.format == WordFormat::Opening;
    case WordRole::Closing: return word.format == WordFormat::Closing;
    case WordRole::StartDelay:
    case WordRole::TrailingDelay: return word.format == WordFormat::Delay;
    case WordRole::FirstPacket: return word.format == WordFormat::Send;
    case WordRole::Continuation: return word.format == WordFormat::SendOff;
    case WordRole::ReceiverLead: return word.word == RECEIVER_LEAD_WORD;
    case WordRole::ReceiverFixed: return word.word == delay_xpic(112, 0, 0);
    case WordRole::Schedule:
        return word.format == WordFormat::Delay || word.format == WordFormat::DelayPic ||
               word.format == WordFormat::DelayXpic;
    }
    return false;
}

// What the explanation of a request says, against the plan and the rules.
void check_explanation(const Topology& topology, const std::vector<std::uint16_t>& table, const Request& r,
                       const std::expected<Plan, ExchangeError>& plan) {
    const PlanExplanation explanation = topology.explain(r.sender, r.receiver, r.count);
    const bool same_answer = explanation.plan == plan;
    RC_ASSERT(same_answer);
    const bool counted = r.count >= MIN_COUNT && r.count <= MAX_COUNT;
    const bool tiles_known = counted && r.sender != r.receiver && r.sender < table.size() &&
                             r.receiver < table.size();
    RC_ASSERT(explanation.timing.has_value() == tiles_known);
    if (tiles_known) {
        const std::uint16_t sender = table[r.sender];
        const std::uint16_t receiver = table[r.receiver];
        const PlacedTile sender_tile{r.sender, sender, sender / 64U, sender % 64U};
        const PlacedTile receiver_tile{r.receiver, receiver, receiver / 64U, receiver % 64U};
        RC_ASSERT(explanation.sender == sender_tile);
        RC_ASSERT(explanation.receiver == receiver_tile);
        const std::int32_t mux = time_to_mux(sender, receiver);
        const Timing timing{route_displacement(sender, receiver), direction(sender, receiver), mux,
                            111 - mux, (receiver / 64U) * 2};
        RC_ASSERT(*explanation.timing == timing);
    }
    if (!plan) {
        RC_ASSERT(!explanation.split.has_value());
        return;
    }
    const std::uint32_t first = std::min<std::uint32_t>(r.count, 64);
    const CountSplit split{first, r.count - first};
    RC_ASSERT(*explanation.split == split);
    RC_ASSERT(*explanation.trailing_delay == 4 - explanation.timing->sender_delay - static_cast<std::int32_t>(r.count));
    RC_ASSERT(*explanation.schedule == (r.count <= 51   ? ReceiverSchedule::UpTo51
                                        : r.count == 52 ? ReceiverSchedule::Exactly52
                                                        : ReceiverSchedule::From53));
    for (std::size_t i = 0; i < ROW_WORDS; ++i) {
        RC_ASSERT(role_fits(explanation.sender_roles[i], decode_word(plan->sender[i])));
        RC_ASSERT(role_fits(explanation.receiver_roles[i], decode_word(plan->receiver[i])));
    }
}

// Tables of distinct tiles within the exchange's reach, with the tiles of
// the extreme timings (rows 22 to 31, the row ends) often among them.
rc::Gen<std::vector<std::uint16_t>> checked_table() {
    const std::vector<std::uint16_t> edges = {0, 1, 2, 63, 1412, 1440, 1442, 1471, 1472, 1504, 1988, 2016, 2047};
    return rc::gen::unique<std::vector<std::uint16_t>>(rc::gen::weightedOneOf<std::uint16_t>({
        {4, rc::gen::inRange<std::uint16_t>(0, static_cast<std::uint16_t>(EXCHANGE_TILES))},
        {1, rc::gen::elementOf(edges)},
    }));
}

RC_GTEST_PROP(PlannerProperties, OverCheckedTablesEveryOperandMeetsItsRule, ()) {
    const std::vector<std::uint16_t> entries = *checked_table();
    const auto checked = Topology::from_table(entries);
    RC_ASSERT(checked.has_value());
    const Topology& topology = *checked;
    const auto requests = *rc::gen::mapcat(rc::gen::inRange<std::size_t>(1, 100), [&](std::size_t n) {
        return rc::gen::container<std::vector<Request>>(n, request(entries.size()));
    });
    for (const Request& r : requests) {
        const auto plan = topology.point_to_point(r.sender, r.receiver, r.count);
        if (const auto expected_error = first_failing_check(entries, r)) {
            RC_ASSERT(!plan.has_value());
            RC_ASSERT(plan.error() == *expected_error);
        } else {
            RC_ASSERT(plan.has_value());
            RC_ASSERT(disagreement(entries[r.sender], entries[r.receiver], r.count, *plan) == "");
        }
        check_explanation(topology, entries, r, plan);
    }
}

// The same comparison catches the fault that from_table keeps out: a tile
// beyond the exchange's reach is planned with its receiver phase cut to the
// 7 bits of the pic word's field.
TEST(PlanMeaning, CatchesAPhaseCutToItsFieldBeyondTheReach) {
    const Topology direct({0, 4000});
    const auto plan = direct.point_to_point(0, 1, 53);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(disagreement(0, 4000, 53, *plan),
              "receiver word 3 (pic of phase + 51) holds 47, its rule gives 175");
    EXPECT_EQ(disagreement(0, 2, 53, *Topology::k410().point_to_point(0, 1, 53)), "");
}

}  // namespace
}  // namespace zarn_exchange
