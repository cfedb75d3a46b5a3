/*
 * Judges an exchange plan, a sender row and a receiver row of encoded words, against the rules for
 * its tiles and word count. The checks return an empty string on agreement, or else a sentence
 * about the first difference, with the sender row looked at before the receiver row. DecodedPlan
 * decodes both rows once and the checks read the result. first_failing_check gives the error a
 * request should be refused with; it has to pass before shape_disagreement is called, which
 * indexes the table without a range check. Mux time and direction come from the route functions,
 * so errors in those don't show here.
 */
#include "plan_rules.hpp"

#include <algorithm>
#include <utility>

namespace zarn_exchange::testing {
namespace {

// The words of a row decoded, and how many come before its zero fill.
std::size_t decode_row(const Row& row, std::array<DecodedWord, ROW_WORDS>& words) {
    // The count is one past the last nonzero word, so a zero in the middle of a row still counts
    // as used: a, 0, b, 0 gives 3.
    std::size_t used = 0;
    for (std::size_t i = 0; i < ROW_WORDS; ++i) {
        words[i] = decode_word(row[i]);
        if (row[i] != 0) {
            used = i + 1;
        }
    }
    return used;
}

std::string word_text(const char* side, std::size_t at) {
    return std::string(side) + " word " + std::to_string(at);
}

// Takes the used words only. The trailing delay needs a count of at most 5 and the continuation a
// count above 64, so the two never meet and five words are the most a row can hold.
std::string sender_shape(std::span<const DecodedWord> words, std::uint32_t count,
                         std::uint32_t direction_code, std::int32_t sender_delay) {
    if (words.size() < 3 || words.size() > 5) {
        return "the sender row uses " + std::to_string(words.size()) + " words, not 3 to 5";
    }
    if (words.front().format != WordFormat::Opening || words.back().format != WordFormat::Closing) {
        return "the sender row does not open and close";
    }
    // Between them: the start delay, the first packet, its continuation and
    // the trailing delay, each only when it applies.
    std::size_t at = 1;
    // Hands out the next word only if it has the wanted format, and moves on only then. The
    // closing word is never handed out, because it was checked above and marks the end.
    const auto next = [&](WordFormat format) -> const DecodedWord* {
        if (at + 1 >= words.size() || words[at].format != format) {
            return nullptr;
        }
        return &words[at++];
    };
    const auto missing = [&](const char* rule) {
        return word_text("sender", at) + " is not the " + rule;
    };
    // A delay of -1 means that the row has no start delay word, while a delay of 0 still has one,
    // holding 0 cycles.
    if (sender_delay >= 0) {
        const DecodedWord* start = next(WordFormat::Delay);
        if (start == nullptr || start->cycles != static_cast<std::uint32_t>(sender_delay)) {
            return missing("start delay");
        }
    }
    const DecodedWord* send = next(WordFormat::Send);
    // Counts are stored less one: 64 words are held as 63. The first packet takes at most 64
    // words.
    if (send == nullptr || send->count_minus_one + 1 != std::min<std::uint32_t>(count, 64) ||
        send->direction != direction_code || send->base_word != 0) {
        return missing("send of the first packet");
    }
    // With a count of 70 the send holds 63 and the send-off 5, for 64 and 6 words.
    if (count > 64) {
        const DecodedWord* rest = next(WordFormat::SendOff);
        if (rest == nullptr || rest->count_minus_one + 1 != count - 64 ||
            rest->direction != direction_code || rest->base_word != 0) {
            return missing("send-off of the rest");
        }
    }
    // The count is cast to signed because the result is often negative, which means no trailing
    // delay. With a start delay of -1, a count of 5 gives 0 and so a word, and a count of 6 gives
    // -1 and none.
    const std::int32_t trailing_delay = 4 - sender_delay - static_cast<std::int32_t>(count);
    if (trailing_delay >= 0) {
        const DecodedWord* trailing = next(WordFormat::Delay);
        if (trailing == nullptr || trailing->cycles != static_cast<std::uint32_t>(trailing_delay)) {
            return missing("trailing delay");
        }
    }
    // All the optional parts have been taken by now, so the position must be that of the closing
    // word.
    if (at != words.size() - 1) {
        return word_text("sender", at) + " is one too many";
    }
    return {};
}

// Checks the order of the words and the delay, but not the operands of the pic and the second xpic
// word; disagreement() compares those.
std::string receiver_shape(std::span<const DecodedWord> words, std::uint32_t count) {
    // The length is checked first because the words are then indexed up to 6.
    if (words.size() != 7) {
        return "the receiver row uses " + std::to_string(words.size()) + " words, not 7";
    }
    // Up to 51 words the xpic word comes first, from 52 on the pic word.
    const bool short_transfer = count <= 51;
    // The delay grows with the count up to 55 at 51 words, then stays at 56.
    const bool holds =
        words[0].word == RECEIVER_LEAD_WORD && words[1].format == WordFormat::Opening &&
        words[2].word == delay_xpic(112, 0, 0) &&
        words[3].format == (short_transfer ? WordFormat::DelayXpic : WordFormat::DelayPic) &&
        words[4].format == (short_transfer ? WordFormat::DelayPic : WordFormat::DelayXpic) &&
        words[5].format == WordFormat::Delay &&
        words[5].cycles == (short_transfer ? count + 4 : 56U) &&
        words[6].format == WordFormat::Closing;
    return holds ? std::string()
                 : "the receiver row is not lead, opening, xpic 112, pic and xpic, delay, closing";
}

// The words a rule says a row holds, with the operands each must decode to
// (up to three; the member of those not used is null).
struct ExpectedWord {
    // A pointer to member lets one loop in compare_row read whichever field a rule names. The
    // value is 64 bits wide and signed, so a rule that comes out negative can't wrap round and
    // match by chance.
    struct Operand {
        std::uint32_t DecodedWord::*member = nullptr;
        std::int64_t value = 0;
    };
    WordFormat format = WordFormat::Data;
    // Reading stops at the first null member, so the operands in use have to come first.
    Operand operands[3] = {};
    const char* rule = "";
};

// The expected words of a row, held in place.
class ExpectedRow {
public:
    // at() throws if a rule set holds more words than a row has, instead of writing past the
    // array.
    void push_back(const ExpectedWord& word) { words_.at(size_++) = word; }
    [[nodiscard]] std::size_t size() const { return size_; }
    const ExpectedWord& operator[](std::size_t i) const { return words_[i]; }

private:
    std::array<ExpectedWord, ROW_WORDS> words_{};
    std::size_t size_ = 0;
};

// Goes through the whole row rather than its used part, so a stray word after the expected ones is
// found as well: if three are expected, a nonzero fourth is reported as word 3.
std::string compare_row(const char* side, const std::array<DecodedWord, ROW_WORDS>& row,
                        const ExpectedRow& expected) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        const DecodedWord& word = row[i];
        if (i >= expected.size()) {
            if (word.word != 0) {
                return word_text(side, i) + " is not 0";
            }
            continue;
        }
        // The format is compared before the operands, since a field has its meaning only within
        // its own format.
        if (word.format != expected[i].format) {
            return word_text(side, i) + " is not the " + expected[i].rule;
        }
        for (const auto& [member, value] : expected[i].operands) {
            if (member == nullptr) {
                break;
            }
            if (std::int64_t{word.*member} != value) {
                return word_text(side, i) + " (" + expected[i].rule + ") holds " +
                       std::to_string(word.*member) + ", its rule gives " + std::to_string(value);
            }
        }
    }
    return {};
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
    // The schedule role covers the delay, pic and xpic words alike, because their order changes
    // with the count.
    case WordRole::Schedule:
        return word.format == WordFormat::Delay || word.format == WordFormat::DelayPic ||
               word.format == WordFormat::DelayXpic;
    }
    // Reached only by a role that none of the cases above names, and such a role fits no word.
    return false;
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order here. Both word
// arrays must stay declared before the two counts: decode_row fills an array while it computes the
// count, and a later initialisation would wipe the words.
DecodedPlan::DecodedPlan(const Plan& words)
    : plan(words),
      sender{},
      receiver{},
      sender_used(decode_row(words.sender, sender)),
      receiver_used(decode_row(words.receiver, receiver)) {}

// The order of the checks decides which error a request with several faults gets. A bad count wins
// over everything, and two equal tiles outside the table are reported as duplicates, not as an
// unknown tile.
std::optional<ExchangeError> first_failing_check(std::span<const std::uint16_t> table,
                                                 const PlanRequest& request) {
    if (request.count < MIN_COUNT || request.count > MAX_COUNT) {
        return ExchangeError::Count{request.count};
    }
    if (request.sender == request.receiver) {
        return ExchangeError::DuplicateTile{};
    }
    if (request.sender >= table.size()) {
        return ExchangeError::Tile{request.sender};
    }
    if (request.receiver >= table.size()) {
        return ExchangeError::Tile{request.receiver};
    }
    // The table can be indexed only now that both tiles are known to lie inside it.
    const std::int32_t sender_delay =
        111 - time_to_mux(table[request.sender], table[request.receiver]);
    // A delay of -1 is the lowest allowed and needs no delay word. Tile 1440 to 0 has a mux time
    // of 112 and just passes with -1; 1504 to 2 has 113, giving -2, and is refused.
    if (sender_delay < -1 || sender_delay > 0x7FFFF) {
        return ExchangeError::Schedule{ExchangeError::SENDER_DELAY};
    }
    return std::nullopt;
}

// The request's tile numbers are logical and the table turns them into the physical ones the route
// functions take. The spans leave out the zero fill, so their lengths are the used words.
std::string shape_disagreement(std::span<const std::uint16_t> table, const PlanRequest& request,
                               const DecodedPlan& plan) {
    const std::uint32_t sender = table[request.sender];
    const std::uint32_t receiver = table[request.receiver];
    const std::string sender_disagrees = sender_shape({plan.sender.data(), plan.sender_used},
                                                      request.count, direction(sender, receiver),
                                                      111 - time_to_mux(sender, receiver));
    return sender_disagrees.empty()
               ? receiver_shape({plan.receiver.data(), plan.receiver_used}, request.count)
               : sender_disagrees;
}

// Takes physical tile numbers, already looked up, and builds both rows in full from the rules.
// Unlike the shape check it compares each operand. The sums are done in signed 64 bits so that
// negative results stay negative.
std::string disagreement(std::uint32_t sender, std::uint32_t receiver, std::uint32_t count,
                         const DecodedPlan& plan) {
    using D = DecodedWord;
    const std::int64_t start_delay = 111 - std::int64_t{time_to_mux(sender, receiver)};
    // The phase is twice the receiver's row: tile 66 is in row 1 and gives 2, tile 1440 is in row
    // 22 and gives 44.
    const std::int64_t phase = std::int64_t{receiver / 64} * 2;
    const std::int64_t direction_code = direction(sender, receiver);
    const std::int64_t words = count;
    ExpectedRow sender_row;
    sender_row.push_back({WordFormat::Opening, {}, "opening word"});
    // From tile 0 to 2 the mux time is -28, so the start delay is 139. With 70 words the row is
    // then opening, delay 139, send 63, send-off 5 and closing, with no trailing delay, since 4 -
    // 139 - 70 is below 0.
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
                              {{&D::count_minus_one, words - 65},
                               {&D::direction, direction_code},
                               {&D::base_word, 0}},
                              "send-off of the rest"});
    }
    // From tile 1440 to 0 the start delay is -1, so 5 words give a trailing delay of 0 and the row
    // is opening, send 4, delay 0, closing.
    if (const std::int64_t trailing = 4 - start_delay - words; trailing >= 0) {
        sender_row.push_back({WordFormat::Delay, {{&D::cycles, trailing}}, "trailing delay"});
    }
    sender_row.push_back({WordFormat::Closing, {}, "closing word"});

    // The same in each of the three schedules below, which differ only in the three words after
    // it.
    const ExpectedWord xpic_112{
        WordFormat::DelayXpic, {{&D::a, 112}, {&D::b, 0}, {&D::c, 0}}, "fixed xpic"};
    ExpectedRow receiver_row;
    receiver_row.push_back({WordFormat::Data, {{&D::word, 1}}, "lead word"});
    receiver_row.push_back({WordFormat::Opening, {}, "opening word"});
    receiver_row.push_back(xpic_112);
    // For 20 words and a phase of 2, the xpic holds 19, the pic 51 - 20 + 2 = 33 and the delay 24.
    if (words <= 51) {
        receiver_row.push_back({WordFormat::DelayXpic,
                                {{&D::a, words - 1}, {&D::b, 0}, {&D::c, 1600}},
                                "xpic of count - 1"});
        receiver_row.push_back({WordFormat::DelayPic,
                                {{&D::a, 51 - words + phase}, {&D::b, 0}, {&D::c, 0}},
                                "pic of 51 - count + phase"});
        receiver_row.push_back(
            {WordFormat::Delay, {{&D::cycles, words + 4}}, "delay of count + 4"});
    } else if (words == 52) {
        // 52 words need a case of their own: the formula for longer transfers would give the xpic
        // 52 - 53 = -1. Here the xpic stays at 0 and the pic is one lower instead.
        receiver_row.push_back({WordFormat::DelayPic,
                                {{&D::a, phase + 50}, {&D::b, 0}, {&D::c, 0}},
                                "pic of phase + 50"});
        receiver_row.push_back(
            {WordFormat::DelayXpic, {{&D::a, 0}, {&D::b, 0}, {&D::c, 1600}}, "xpic of 0"});
        receiver_row.push_back({WordFormat::Delay, {{&D::cycles, 56}}, "delay of 56"});
    } else {
        // From here on only the xpic grows with the count. For 60 words and a phase of 2, the pic
        // holds 53, the xpic 7 and the delay 56.
        receiver_row.push_back({WordFormat::DelayPic,
                                {{&D::a, phase + 51}, {&D::b, 0}, {&D::c, 0}},
                                "pic of phase + 51"});
        receiver_row.push_back({WordFormat::DelayXpic,
                                {{&D::a, words - 53}, {&D::b, 0}, {&D::c, 1600}},
                                "xpic of count - 53"});
        receiver_row.push_back({WordFormat::Delay, {{&D::cycles, 56}}, "delay of 56"});
    }
    receiver_row.push_back({WordFormat::Closing, {}, "closing word"});

    const std::string sender_disagrees = compare_row("sender", plan.sender, sender_row);
    return sender_disagrees.empty() ? compare_row("receiver", plan.receiver, receiver_row)
                                    : sender_disagrees;
}

// Takes the planner's answer, a plan or an error, and checks that topology.explain() gives the
// same one with matching details. The steps go from what any request must have to what only an
// accepted one has.
std::string explanation_disagreement(const Topology& topology, std::span<const std::uint16_t> table,
                                     const PlanRequest& request,
                                     const std::expected<DecodedPlan, ExchangeError>& plan) {
    const auto [sender_logical, receiver_logical, count] = request;
    const PlanExplanation explanation = topology.explain(sender_logical, receiver_logical, count);
    // Two plans must be equal word for word, and two refusals must carry the same error. A plan on
    // one side and an error on the other never agree.
    const bool same_answer = plan ? explanation.plan == plan->plan
                                  : !explanation.plan && explanation.plan.error() == plan.error();
    if (!same_answer) {
        return "the explanation's answer is not the planner's";
    }
    const bool counted = count >= MIN_COUNT && count <= MAX_COUNT;
    // Timing is due once the count is in range and both tiles are different and in the table. A
    // request refused for its sender delay therefore still has to explain its timing.
    const bool tiles_known = counted && sender_logical != receiver_logical &&
                             sender_logical < table.size() && receiver_logical < table.size();
    if (explanation.timing.has_value() != tiles_known) {
        return tiles_known ? "the explanation lacks the timing"
                           : "the explanation has a timing without both tiles";
    }
    if (tiles_known) {
        const std::uint16_t sender = table[sender_logical];
        const std::uint16_t receiver = table[receiver_logical];
        // The last two values are the row and the place within it: tile 1442 gives 22 and 34.
        const PlacedTile sender_tile{sender_logical, sender, sender / 64U, sender % 64U};
        const PlacedTile receiver_tile{receiver_logical, receiver, receiver / 64U, receiver % 64U};
        if (explanation.sender != sender_tile || explanation.receiver != receiver_tile) {
            return "the explanation places the tiles elsewhere";
        }
        const std::int32_t mux = time_to_mux(sender, receiver);
        const Timing timing{route_displacement(sender, receiver), direction(sender, receiver), mux,
                            111 - mux, (receiver / 64U) * 2};
        if (*explanation.timing != timing) {
            return "the explanation's timing is not the route's";
        }
    }
    // For a refused request nothing past this point applies, and only the absence of a split is
    // checked.
    if (!plan) {
        return explanation.split.has_value() ? "a refused request's explanation has a split" : "";
    }
    const std::uint32_t first = std::min<std::uint32_t>(count, 64);
    // 40 words split into 40 and 0, 70 into 64 and 6. An explanation without a split is unequal to
    // any pair and fails too.
    if (explanation.split != CountSplit{first, count - first}) {
        return "the explanation's split is not 64 words and the rest";
    }
    // The timing can be read here because an accepted request has both tiles known. The value is
    // compared even when it is negative and the row has no trailing delay word: a start delay of
    // 139 with 70 words must give -205.
    if (explanation.trailing_delay !=
        4 - explanation.timing->sender_delay - static_cast<std::int32_t>(count)) {
        return "the explanation's trailing delay is not 4 - start delay - count";
    }
    const ReceiverSchedule schedule = count <= 51   ? ReceiverSchedule::UpTo51
                                      : count == 52 ? ReceiverSchedule::Exactly52
                                                    : ReceiverSchedule::From53;
    if (explanation.schedule != schedule) {
        return "the explanation's receiver schedule is not the count's";
    }
    // Covers the zero fill as well: a word whose role is Unused must be 0.
    for (std::size_t i = 0; i < ROW_WORDS; ++i) {
        if (!role_fits(explanation.sender_roles[i], plan->sender[i])) {
            return word_text("sender", i) + " does not fit the role the explanation gives it";
        }
        if (!role_fits(explanation.receiver_roles[i], plan->receiver[i])) {
            return word_text("receiver", i) + " does not fit the role the explanation gives it";
        }
    }
    return {};
}

// The function is noexcept, so a failed allocation while storing the event ends the program.
void RecordingSink::record(const diagnostics::Event& event) noexcept {
    if (event.fields.size() == 3) {
        // The fields are taken by position, and the first two keep only their low 16 bits.
        events.push_back({static_cast<std::uint16_t>(event.fields[0].value),
                          static_cast<std::uint16_t>(event.fields[1].value),
                          static_cast<std::uint32_t>(event.fields[2].value)});
    } else {
        // An event with another number of fields is kept as zeros, so the list still has one entry
        // for each call.
        events.push_back({0, 0, 0});
    }
}

}  // namespace zarn_exchange::testing
