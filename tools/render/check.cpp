/*
 * Holds the rows of a plan or a refusal, as some input gives them, against the planner's own
 * answer, and writes the outcome as one text line or one JSON object. The work goes in two steps:
 * hold_to_plan, hold_to_planner or identify_rows first fills a verdict, then an overload of
 * write_check_line or write_check_json words it. The writers ask the planner nothing, and they
 * read optional parts of a verdict on the strength of the others, so a verdict must come from the
 * first step. Where rows are malformed, the plan is built again from the values read out of them,
 * so that the message can say what belongs in that place. A record of a malformed line has no
 * verdict and goes straight to a writer.
 */
#include "render/check.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "render/explanation.hpp"
#include "render/refusal.hpp"
#include "render/words.hpp"
#include "text/forms.hpp"
#include "text/json.hpp"
#include "text/wording.hpp"
#include "zarn_exchange/decode.hpp"
#include "zarn_exchange/format.hpp"

namespace zarn_exchange::tool {
namespace {

// The count a refusal line is checked at, as it carries none. The planner
// checks the count first, so a Count(n) refusal is the planner's exactly
// when it refuses n; its later checks (the same tile twice, each tile's
// lookup, the start delay) ask only the tiles and the route between them,
// never the count, so any count it accepts gives any other refusal. A
// Count(n) is the one whose rendering is the input's, digit for digit.
[[nodiscard]] std::uint32_t count_of_refusal(std::string_view rendering) {
    // The parenthesis is tested apart from the name, so that a longer name which merely begins
    // with NAME is not taken for it.
    constexpr std::string_view OPEN = "(";
    const std::string_view name = ExchangeError::Count::NAME;
    if (rendering.starts_with(name) && rendering.substr(name.size()).starts_with(OPEN) &&
        rendering.ends_with(')')) {
        // The tests above leave at least "(" and ")" after the name, so the length cannot wrap
        // below zero. In "Count(70000)" the name has 5 of 12 characters, and the piece from 6 with
        // length 12 - 5 - 2 = 5 is "70000".
        const std::string_view digits =
            rendering.substr(name.size() + 1, rendering.size() - name.size() - 2);
        std::uint32_t refused = 0;
        const auto [end, problem] =
            std::from_chars(digits.data(), digits.data() + digits.size(), refused);
        // Each test stops something else: the error code an empty or overflowing number, the end
        // pointer digits followed by other text, and the rendering a number written in another
        // way. "Count(012)" reads as 12 but renders as "Count(12)", so it is not taken.
        if (problem == std::errc{} && end == digits.data() + digits.size() &&
            to_string(ExchangeError{ExchangeError::Count{refused}}) == rendering) {
            return refused;
        }
    }
    // Also reached by a count that did not read back digit for digit. The planner is then asked at
    // a count it accepts, and the refusal is compared by its text like any other.
    return MIN_COUNT;
}

// These names go into the text lines and are also values in the JSON, so a change of wording here
// changes both outputs.
[[nodiscard]] std::string_view row_word(PlanRow row) noexcept {
    return row == PlanRow::Sender ? "sender" : "receiver";
}

// "delay cycles=139": the word's mnemonic and fields, without its digits.
[[nodiscard]] std::string decoding(std::uint32_t word) {
    // Skips the digits and the two characters after them. The copy into a string is made in the
    // same expression, while the temporary that the view comes from still exists.
    return std::string(format_decoded_word(decode_word(word)).view().substr(WORD_TEXT_LENGTH + 2));
}

// "40a0008b (delay cycles=139)".
[[nodiscard]] std::string word_with_decoding(std::uint32_t word) {
    const auto digits = format_word(word);
    return std::string(digits.view()) + " (" + decoding(word) + ")";
}

// The part a word plays, as a phrase after a comma: "the start delay", "the
// same for every transfer".
[[nodiscard]] std::string role_phrase(WordRole role) {
    std::string note(role_note(role));
    // A note that already begins with "the " must not get a second article: "start delay" becomes
    // "the start delay", while "the same for every transfer" stays as it is. The note of an unused
    // word is returned without an article too.
    if (role == WordRole::Unused || note.starts_with("the ")) {
        return note;
    }
    return "the " + note;
}

// The JSON name of a reason no plan holds a word.
[[nodiscard]] std::string_view malformation_name(Malformation reason) noexcept {
    // There is no default case, so a compiler that warns of unhandled enumerators points here when
    // a reason is added. Until it gets a name, such a reason would be written as "?".
    switch (reason) {
    case Malformation::FixedWord: return "fixed_word";
    case Malformation::Format: return "format";
    case Malformation::NotZero: return "not_zero";
    case Malformation::FixedOperand: return "fixed_operand";
    case Malformation::Direction: return "direction";
    case Malformation::ShortPacket: return "short_packet";
    case Malformation::CountRange: return "count_range";
    case Malformation::TrailingDelay: return "trailing_delay";
    case Malformation::ScheduleCount: return "schedule_count";
    case Malformation::ReceiverPhase: return "receiver_phase";
    case Malformation::SchedulePhase: return "schedule_phase";
    }
    return "?";
}

[[nodiscard]] std::string_view no_pairs_name(NoPairs::Reason reason) noexcept {
    switch (reason) {
    case NoPairs::Reason::NotAPlan: return "not_a_plan";
    case NoPairs::Reason::StartDelay: return "start_delay";
    case NoPairs::Reason::Direction: return "direction";
    case NoPairs::Reason::ReceiverPhase: return "receiver_phase";
    }
    return "?";
}

// The rows the values the reading found give, built as read_plan builds
// them to compare: the word and role the rules put where a word is
// malformed.
struct RebuiltWord {
    // Means something to a reader only together with `exact`: without it, the format of this word
    // holds but its operands may come from the values that rebuilt_word fills in.
    std::uint32_t word = 0;
    WordRole role = WordRole::Unused;
    // The word itself is the plan's, not only its format and role: the
    // reading found every value, or the word is one every plan holds.
    bool exact = false;
};
[[nodiscard]] std::optional<RebuiltWord> rebuilt_word(const Plan& plan, const PlanReading& reading,
                                                      const MalformedWord& malformed) {
    // Count and start delay come from read_values, which gives a value even where `reading` has
    // none. Direction and receiver phase fall back to positive and 0. The plan can so be built
    // from a partial reading, at the price that its operands may be wrong, which `exact` records.
    const detail::RowValues values = detail::read_values(plan);
    const Timing timing{
        .displacement = 0,
        .direction = reading.direction.value_or(DIRECTION_POSITIVE),
        .mux_time = 0,
        .sender_delay = values.sender_delay,
        .receiver_phase = reading.receiver_phase.value_or(0),
    };
    detail::RoledPlan rebuilt{};
    // No plan can be written from these values, so neither a word nor a role is known for the
    // place. Callers must be able to word the problem without them.
    if (!detail::write_roled_plan(timing, values.count, rebuilt)) {
        return std::nullopt;
    }
    const bool sender = malformed.row == PlanRow::Sender;
    // The index is used without a bounds check: it must be a place in the row that `malformed.row`
    // names. `exact` is not given here and starts as false.
    RebuiltWord word{(sender ? rebuilt.plan.sender : rebuilt.plan.receiver)[malformed.index],
                     (sender ? rebuilt.sender_roles : rebuilt.receiver_roles)[malformed.index]};
    // The roles listed here are exact whatever was read. Any other word may depend on a value that
    // was filled in, so it counts as exact only when all four were found.
    switch (word.role) {
    case WordRole::Unused:
    case WordRole::Opening:
    case WordRole::Closing:
    case WordRole::ReceiverLead:
    case WordRole::ReceiverFixed: word.exact = true; break;
    default:
        // These tests ask whether a value was found, not whether it is nonzero: a receiver phase
        // read as 0 still counts.
        word.exact = reading.count && reading.sender_delay && reading.direction &&
                     reading.receiver_phase;
    }
    return word;
}

// What follows "sender word 2 is 40a00035 (delay cycles=53)".
[[nodiscard]] std::string malformation_reason(const Plan& plan, const PlanReading& reading,
                                              const MalformedWord& malformed) {
    const auto rebuilt = rebuilt_word(plan, reading, malformed);
    const bool exact = rebuilt && rebuilt->exact;
    const std::string expected = exact ? word_with_decoding(rebuilt->word) : std::string();
    // A tail for the reasons that can name the right word, such as ", where the rules put 40a0008b
    // (delay cycles=139), the start delay". It is empty when the word is not exact, so the cases
    // below can append it without a test.
    const std::string there =
        exact ? ", where the rules put " + expected + ", " + role_phrase(rebuilt->role) : "";
    switch (malformed.reason) {
    case Malformation::FixedWord:
        return exact ? "where every plan has " + expected : "where every plan has one word";
    case Malformation::Format:
        // Asks only for a rebuilt word, not an exact one, because the sentence names the role and
        // the format and leaves the operands out.
        if (rebuilt) {
            return "where " + std::string(role_phrase(rebuilt->role)) + ", a " +
                   std::string(format_name(decode_word(rebuilt->word).format)) + " word, must be";
        }
        return "where no plan has a word of its format";
    case Malformation::NotZero: return "after the row's closing word, where every word is 0";
    case Malformation::FixedOperand:
        return "with an operand that every plan holds at one value" + there;
    case Malformation::Direction:
        // A continuation is measured against its send word, any other word against the two
        // directions a route can have. When nothing could be rebuilt the role is unknown, and the
        // second wording is used.
        return rebuilt && rebuilt->role == WordRole::Continuation
                   ? "in another direction than its send word"
                   : "in a direction no route gives (" + std::to_string(DIRECTION_POSITIVE) +
                         " or " + std::to_string(DIRECTION_NEGATIVE) + ")";
    case Malformation::ShortPacket:
        return "after a send word of fewer than " + std::to_string(MAX_PACKET_WORDS) +
               " words, which no send-off word follows";
    case Malformation::CountRange:
        return "which makes the count more than " + std::to_string(MAX_COUNT) +
               " words, more than a plan sends";
    case Malformation::TrailingDelay:
        return "where the trailing delay (" + trailing_delay_rule() + ") gives " +
               (exact ? expected : std::string("another word"));
    case Malformation::ScheduleCount:
        // The count can be missing from the reading, and then the sentence speaks of "the words"
        // in general instead of giving a number.
        return "which is not the schedule of the " +
               (reading.count ? plural(*reading.count, "word", "words") : std::string("words")) +
               " the send words carry" + there;
    case Malformation::ReceiverPhase: return "whose receiver phase is no receiver's";
    case Malformation::SchedulePhase:
        return "which is not the schedule of the receiver phase an earlier word gives" + there;
    }
    return {};
}

// "0->1 (53 words)", or "0->1" without a count.
[[nodiscard]] std::string request_text(std::uint16_t sender, std::uint16_t receiver,
                                       std::optional<std::uint32_t> count) {
    std::string text = std::to_string(sender) + "->" + std::to_string(receiver);
    if (count) {
        text += " (" + plural(*count, "word", "words") + ")";
    }
    return text;
}

void write_line(OutputBuffer& out, const CheckPlace& place, const std::string& text) {
    out.write(input_place(place.file, place.line));
    out.write(": ");
    out.write(text);
    out.push_back('\n');
}

// The object's first members: where its input is, and the rows.
void open_check_object(JsonWriter<std::string>& json, const CheckPlace& place) {
    // The object is left open for the caller to add its own members; finish_object closes it.
    json.open_object();
    json.member(FILE_KEY, place.given).member(LINE_KEY, place.line);
}

void write_rows(JsonWriter<std::string>& json, const Plan& plan) {
    json.key("sender").words(plan.sender);
    json.key("receiver").words(plan.receiver);
}

void write_word_object(JsonWriter<std::string>& json, std::string_view key, std::uint32_t word) {
    json.key(key).open_object();
    write_decoded_members(json, decode_word(word));
    json.close_object();
}

// Needs `reading.malformed` to be set. A reader of the JSON may find "role" without "expected",
// when the rebuilt word is not exact, or neither, when no plan could be rebuilt; "found", "reason"
// and "why" are written in each case.
void write_malformed_json(JsonWriter<std::string>& json, const Plan& plan,
                          const PlanReading& reading) {
    const MalformedWord& malformed = *reading.malformed;
    json.key("not_a_plan").open_object();
    json.member(ROW_KEY, row_word(malformed.row)).member(INDEX_KEY, malformed.index);
    write_word_object(json, "found", malformed.word);
    if (const auto rebuilt = rebuilt_word(plan, reading, malformed)) {
        if (rebuilt->exact) {
            write_word_object(json, "expected", rebuilt->word);
        }
        json.member("role", role_name(rebuilt->role));
    }
    json.member("reason", malformation_name(malformed.reason))
        .member("why", malformation_text(plan, reading));
    json.close_object();
}

// `text` must be the string that `json` writes into. The object is gathered there and goes out in
// one write, with the line feed added after the closing brace so that each object has its own
// line.
void finish_object(OutputBuffer& out, JsonWriter<std::string>& json, std::string& text) {
    json.close_object();
    text += '\n';
    out.write(text);
}

// "the pairs reach -1 to 189", or that there are none.
[[nodiscard]] std::string reached(const NoPairs& none, std::string_view those) {
    // A lowest value above the highest one stands for an empty range. Equal ends are a range of
    // one value and are printed as such.
    if (none.lowest > none.highest) {
        return "(the topology has no pairs)";
    }
    return "(" + std::string(those) + " " + range_text(none.lowest, none.highest) + ")";
}

[[nodiscard]] std::string no_pairs_text(const Identification& identified, const Plan& plan) {
    const NoPairs& none = *identified.no_pairs;
    const PlanReading& reading = identified.reading;
    // The reasons narrow down in order: start delay, then direction among the pairs of that delay,
    // then receiver phase among those of both. Each case reads the values of the steps before it
    // without a test, so the reading must hold them when it gives that reason.
    switch (none.reason) {
    case NoPairs::Reason::NotAPlan: return "not a plan: " + malformation_text(plan, reading);
    case NoPairs::Reason::StartDelay:
        return "no pair's plan: start delay " + std::to_string(*reading.sender_delay) +
               ", which no pair reaches " + reached(none, "the pairs reach");
    case NoPairs::Reason::Direction:
        return "no pair's plan: direction " + std::to_string(*reading.direction) +
               ", which no pair of start delay " + std::to_string(*reading.sender_delay) + " has " +
               reached(none, "they have");
    case NoPairs::Reason::ReceiverPhase:
        return "no pair's plan: receiver phase " + std::to_string(*reading.receiver_phase) +
               ", which no pair of start delay " + std::to_string(*reading.sender_delay) +
               " and direction " + std::to_string(*reading.direction) + " has " +
               reached(none, "they have");
    }
    return {};
}

}  // namespace

PlanVerdict hold_to_plan(const Topology& topology, PlanVerdict rows,
                         std::optional<std::uint32_t> count) {
    PlanVerdict& verdict = rows;
    verdict.reading = read_plan(verdict.plan);
    const Request& request = verdict.request;
    const auto compare = [&](PlanRow tile, std::uint16_t logical,
                             std::optional<std::uint16_t> given) {
        const auto physical = topology.physical(logical);
        // A tile counts as a mismatch only when both sides are known. If the input gives no
        // physical tile, or the topology has none for the logical one, nothing is recorded here.
        if (given && physical && *physical != *given) {
            verdict.mismatches.push_back({tile, logical, *given, *physical});
        }
    };
    compare(PlanRow::Sender, request.sender_logical, verdict.sender_physical);
    compare(PlanRow::Receiver, request.receiver_logical, verdict.receiver_physical);
    // A count from the input goes before the one the rows carry. With 53 given and rows that carry
    // 54, the check is made at 53 and so can show the difference. With neither, `check` stays
    // empty, which the writers report as not a plan, from `reading.malformed`.
    if (const auto held_at = count ? count : verdict.reading.count) {
        verdict.request.count = *held_at;
        verdict.count_given = count.has_value();
        verdict.check = topology.check(verdict.request, verdict.plan);
        // Only a difference or a refusal is worded from the explanation.
        if (!verdict.check->matches()) {
            verdict.explanation =
                topology.explain(request.sender_logical, request.receiver_logical, *held_at);
        }
    }
    return verdict;
}

RefusalVerdict hold_to_planner(const Topology& topology, RefusalVerdict refusal) {
    const Request request{refusal.sender_logical, refusal.receiver_logical,
                          refusal.count.value_or(count_of_refusal(refusal.rendering))};
    // Only the refusal is taken from this check, so the rows of the empty plan do not matter.
    // `planner` stays empty when the planner accepts the request, which means it disagrees with
    // the refusal.
    refusal.planner = topology.check(request, Plan{}).refusal;
    return refusal;
}

RowsIdentified identify_rows(const PairIndex& index, const Plan& plan, std::span<LogicalPair> room,
                             std::string_view topology) {
    // The pairs are written into the caller's `room`, and the result refers to the filled part of
    // it, so `room` must outlive the result. When it is too small, `pair_count` is larger than the
    // number of pairs kept.
    const Identification identified = index.identify(plan, room);
    return {.identification = identified,
            .pairs = room.first(identified.pairs_written),
            .topology = topology,
            .plan = plan};
}

std::string disagreement_message(std::uint64_t disagreements, std::uint64_t answers,
                                 std::string_view first) {
    return "the planner disagrees with " + std::to_string(disagreements) + " of " +
           plural(answers, "answer", "answers") + "; the first: " + std::string(first);
}

// Rows that match their plan word for word still disagree if a physical tile is wrong, and so do
// rows that could not be checked for want of a count.
bool agrees(const PlanVerdict& verdict) noexcept {
    return verdict.mismatches.empty() && verdict.check && verdict.check->matches();
}

// Compares the rendered text, so the values inside an error must match as well as its name.
bool agrees(const RefusalVerdict& verdict) {
    return verdict.planner && to_string(*verdict.planner) == verdict.rendering;
}

// Asks the total and not the list of pairs, which holds no more than the caller had room for.
bool agrees(const RowsIdentified& rows) noexcept { return rows.identification.pair_count != 0; }

// Needs `reading.malformed` to be set. The result begins like "sender word 2 is 40a00035 (delay
// cycles=53)" and serves both the text line and the "why" of the JSON.
std::string malformation_text(const Plan& plan, const PlanReading& reading) {
    const MalformedWord& malformed = *reading.malformed;
    return std::string(row_word(malformed.row)) + " word " + std::to_string(malformed.index) +
           " is " + word_with_decoding(malformed.word) + " " +
           malformation_reason(plan, reading, malformed);
}

void write_check_line(OutputBuffer& out, const CheckPlace& place, const PlanVerdict& verdict) {
    const Request& request = verdict.request;
    // Without a check no count was settled on, so `request.count` is left out rather than printed
    // as if it had been used.
    std::string text = request_text(request.sender_logical, request.receiver_logical,
                                    verdict.check ? std::optional(request.count) : std::nullopt) +
                       ": ";
    // Wrong physical tiles come first, each ending in "; ", so that the result for the rows can
    // follow in the same line: "0->1 (53 words): sender 0 is physical 5, not 7 as the input gives;
    // its rows are exactly its plan".
    for (const PhysicalMismatch& mismatch : verdict.mismatches) {
        text += std::string(row_word(mismatch.tile)) + ' ' + std::to_string(mismatch.logical) +
                " is physical " + std::to_string(mismatch.physical) + ", not " +
                std::to_string(mismatch.given) + " as the input gives; ";
    }
    if (!verdict.check) {
        text += "not a plan: " + malformation_text(verdict.plan, verdict.reading);
    } else if (const auto& refusal = verdict.check->refusal) {
        text += "the planner refuses it: ";
        if (verdict.explanation) {
            // The meaning can be empty, and then the error stands alone, with no stray colon
            // before it.
            if (const std::string meaning = refusal_meaning(*verdict.explanation);
                !meaning.empty()) {
                text += meaning + ": ";
            }
        }
        text += to_string(*refusal);
    } else if (const auto& difference = verdict.check->difference) {
        text += std::string(row_word(difference->row)) + " word " +
                std::to_string(difference->index) + " is " + word_with_decoding(difference->found) +
                ", its plan has " + word_with_decoding(difference->expected) + ", " +
                role_phrase(difference->role);
        if (verdict.explanation) {
            if (const std::string rule =
                    word_rule(*verdict.explanation, difference->row, difference->index);
                !rule.empty()) {
                text += ": " + rule;
            }
        }
    } else {
        // With a mismatch the claim is limited to the rows, since the line has just said that the
        // input is wrong about a tile.
        text += verdict.mismatches.empty() ? "exactly its plan" : "its rows are exactly its plan";
    }
    write_line(out, place, text);
}

void write_check_line(OutputBuffer& out, const CheckPlace& place, const RefusalVerdict& verdict) {
    // Shows the count only when the input carried one. A count that hold_to_planner chose for the
    // check does not appear.
    std::string text =
        request_text(verdict.sender_logical, verdict.receiver_logical, verdict.count) + ": ";
    if (agrees(verdict)) {
        text += "refused as the planner refuses it: " + std::string(verdict.rendering);
    } else {
        text += "refused with " + std::string(verdict.rendering) + ", where the planner " +
                (verdict.planner ? "refuses it with " + to_string(*verdict.planner)
                                 : std::string("plans it"));
    }
    write_line(out, place, text);
}

void write_check_line(OutputBuffer& out, const CheckPlace& place, const RowsIdentified& rows) {
    const Identification& identified = rows.identification;
    // Must come before the rest, which reads all four values of the reading without a test; those
    // are there only once a pair has been found.
    if (identified.pair_count == 0) {
        write_line(out, place, no_pairs_text(identified, rows.plan));
        return;
    }
    std::vector<std::string> pairs;
    for (const LogicalPair& pair : rows.pairs) {
        pairs.push_back(std::to_string(pair.sender_logical) + "->" +
                        std::to_string(pair.receiver_logical));
    }
    std::string named = join(pairs, ", ");
    // Tells how many pairs did not fit into the caller's room: with 120 found and 8 kept, the line
    // names 8 and ends with "and 112 more".
    if (identified.pair_count > rows.pairs.size()) {
        named += " and " + std::to_string(identified.pair_count - rows.pairs.size()) + " more";
    }
    const PlanReading& reading = identified.reading;
    write_line(out, place,
               "the plan of " + plural(identified.pair_count, "pair", "pairs") + " of " +
                   std::string(rows.topology) + ": " + named + " (" +
                   plural(*reading.count, "word", "words") + ", start delay " +
                   std::to_string(*reading.sender_delay) + ", direction " +
                   std::to_string(*reading.direction) + ", receiver phase " +
                   std::to_string(*reading.receiver_phase) + ")");
}

void write_check_line(OutputBuffer& out, const CheckPlace& place, std::string_view record) {
    write_line(out, place,
               "batch's record of a malformed line, nothing to check: " + std::string(record));
}

void write_check_json(OutputBuffer& out, const CheckPlace& place, const PlanVerdict& verdict) {
    std::string text;
    JsonWriter json(text);
    open_check_object(json, place);
    const Request& request = verdict.request;
    // The order of TILE_KEYS is relied on here and in the overloads below: sender logical, sender
    // physical, receiver logical, receiver physical.
    json.member(TILE_KEYS[0], request.sender_logical);
    if (verdict.sender_physical) {
        json.member(TILE_KEYS[1], *verdict.sender_physical);
    }
    json.member(TILE_KEYS[2], request.receiver_logical);
    if (verdict.receiver_physical) {
        json.member(TILE_KEYS[3], *verdict.receiver_physical);
    }
    if (verdict.check) {
        json.member("count", request.count);
    }
    write_rows(json, verdict.plan);
    json.member("agrees", agrees(verdict));
    // Present only when a tile is wrong, so a missing "physical" means that no mismatch was
    // recorded, not that the input gave physical tiles.
    if (!verdict.mismatches.empty()) {
        json.key("physical").open_array();
        for (const PhysicalMismatch& mismatch : verdict.mismatches) {
            json.open_object()
                .member("tile", row_word(mismatch.tile))
                .member("logical", mismatch.logical)
                .member("given", mismatch.given)
                .member("topology", mismatch.physical)
                .close_object();
        }
        json.close_array();
    }
    if (!verdict.check) {
        write_malformed_json(json, verdict.plan, verdict.reading);
    } else if (const auto& refusal = verdict.check->refusal) {
        json.member("planner_error", to_string(*refusal));
    } else if (const auto& difference = verdict.check->difference) {
        json.key("difference").open_object();
        json.member(ROW_KEY, row_word(difference->row)).member(INDEX_KEY, difference->index);
        write_word_object(json, "found", difference->found);
        write_word_object(json, "expected", difference->expected);
        json.member("role", role_name(difference->role));
        if (verdict.explanation) {
            if (const std::string rule =
                    word_rule(*verdict.explanation, difference->row, difference->index);
                !rule.empty()) {
                json.member("rule", rule);
            }
        }
        json.close_object();
    }
    finish_object(out, json, text);
}

void write_check_json(OutputBuffer& out, const CheckPlace& place, const RefusalVerdict& verdict) {
    std::string text;
    JsonWriter json(text);
    open_check_object(json, place);
    json.member(TILE_KEYS[0], verdict.sender_logical).member(TILE_KEYS[2], verdict.receiver_logical);
    if (verdict.count) {
        json.member("count", *verdict.count);
    }
    json.member(ERROR_KEY, verdict.rendering).member("agrees", agrees(verdict));
    // Written in both cases, with null where the planner would plan the request. The object for a
    // plan differs: it leaves the key out when there is no refusal.
    json.key("planner_error");
    if (verdict.planner) {
        json.string(to_string(*verdict.planner));
    } else {
        json.null();
    }
    finish_object(out, json, text);
}

void write_check_json(OutputBuffer& out, const CheckPlace& place, const RowsIdentified& rows) {
    std::string text;
    JsonWriter json(text);
    open_check_object(json, place);
    write_rows(json, rows.plan);
    const Identification& identified = rows.identification;
    json.member("agrees", agrees(rows));
    const PlanReading& reading = identified.reading;
    // Holds just the values that were found, so a partial reading shows how far it got. The tests
    // ask for presence, so a value of 0 is written.
    json.key("reading").open_object();
    if (reading.count) {
        json.member("count", *reading.count);
    }
    if (reading.sender_delay) {
        json.member("sender_delay", *reading.sender_delay);
    }
    if (reading.direction) {
        json.member("direction", *reading.direction);
    }
    if (reading.receiver_phase) {
        json.member("receiver_phase", *reading.receiver_phase);
    }
    json.close_object();
    // The total, which can be larger than the length of the "pairs" array after it.
    json.member("pair_count", identified.pair_count);
    json.key("pairs").open_array();
    for (const LogicalPair& pair : rows.pairs) {
        json.open_object()
            .member(TILE_KEYS[0], pair.sender_logical)
            .member(TILE_KEYS[2], pair.receiver_logical)
            .close_object();
    }
    json.close_array();
    if (const auto& none = identified.no_pairs) {
        json.member("reason", no_pairs_name(none->reason));
        // Rows that are no plan get an object with its own "reason" and "why". The other reasons
        // put "why" at this level, next to the range that was reached.
        if (none->reason == NoPairs::Reason::NotAPlan) {
            write_malformed_json(json, rows.plan, reading);
        } else {
            json.key("reached").open_array();
            // An empty range gives an empty array, by the same test that the text line uses in
            // reached().
            if (none->lowest <= none->highest) {
                json.number(none->lowest).number(none->highest);
            }
            json.close_array();
            json.member("why", no_pairs_text(identified, rows.plan));
        }
    }
    finish_object(out, json, text);
}

void write_check_json(OutputBuffer& out, const CheckPlace& place, std::string_view record) {
    std::string text;
    JsonWriter json(text);
    open_check_object(json, place);
    // Nothing was compared, but "agrees" is written as false so that a reader finds the member in
    // each kind of object and does not count this line as agreement.
    json.member(MALFORMED_KEY, record).member("agrees", false);
    finish_object(out, json, text);
}

}  // namespace zarn_exchange::tool
