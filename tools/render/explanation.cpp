/*
 * Renders a PlanExplanation as labelled text or as one JSON object on a line. Each writer builds
 * its whole answer in a local string and hands it to the OutputBuffer in a single write. Which
 * optional parts may be read depends on how far the planner got: with a plan, the split, trailing
 * delay, schedule and timing are dereferenced without a test, while after a refusal only the parts
 * found present are shown. Both forms, and word_rule, take the rules of schedule words from
 * schedule_sources, so their wording cannot drift apart.
 */
#include "render/explanation.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <vector>

#include "render/map.hpp"
#include "render/plan.hpp"
#include "render/refusal.hpp"
#include "render/words.hpp"
#include "text/json.hpp"
#include "text/wording.hpp"
#include "zarn_exchange/decode.hpp"
#include "zarn_exchange/format.hpp"

namespace zarn_exchange::tool {
namespace {

std::string tile_description(const PlacedTile& tile) {
    return "logical " + std::to_string(tile.logical) + ", physical " +
           std::to_string(tile.physical) + ": row " + std::to_string(tile.row) + ", position " +
           std::to_string(tile.position);
}

template <typename Variant>
bool refused_with(const PlanExplanation& transfer) {
    // The error is read only once the plan is known to be absent, so a planned transfer simply
    // answers false.
    return !transfer.plan && transfer.plan.error().is<Variant>();
}

// "count - 1", "receiver phase + 51 - count", "1600": the terms that add
// first, then those that subtract.
std::string rule_text(const OperandRule& rule) {
    std::vector<std::string> added;
    std::vector<std::string> subtracted;
    // Only the sign of a factor is looked at, here and for the phase, so the wording is exact for
    // factors of -1, 0 and 1.
    if (rule.count_factor != 0) {
        (rule.count_factor > 0 ? added : subtracted).emplace_back("count");
    }
    if (rule.phase_factor != 0) {
        (rule.phase_factor > 0 ? added : subtracted).emplace_back("receiver phase");
    }
    // A zero constant is written only when there is no other term, so a rule with nothing in it
    // reads "0". A negative constant joins the subtracted terms by its magnitude, widened to 64
    // bits before the negation so that the lowest 32-bit value does not overflow.
    if (rule.constant != 0 || (added.empty() && subtracted.empty())) {
        (rule.constant >= 0 ? added : subtracted)
            .push_back(std::to_string(rule.constant < 0 ? -std::int64_t{rule.constant}
                                                        : std::int64_t{rule.constant}));
    }
    // With nothing to add, the text starts from 0: a lone constant of -5 reads "0 - 5".
    std::string text = added.empty() ? "0" : added.front();
    for (std::size_t i = 1; i < added.size(); ++i) {
        text += " + " + added[i];
    }
    for (const std::string& term : subtracted) {
        text += " - " + term;
    }
    return text;
}

// The operand name is a view of the word layout's own name and must not outlive it; the rule is
// owned, as it is put together for each word.
struct OperandSource {
    std::string_view operand;
    std::string rule;
};

// Where the operands of a schedule word come from: every operand that is
// not a constant 0. A value too wide for its field (a receiver beyond the
// exchange's reach, in a table that was not checked) is said to be cut, as
// the encoder cut it: the word holds only its low bits.
std::vector<OperandSource> schedule_sources(const PlanExplanation& transfer, std::size_t word) {
    // The rule table begins at FIRST_SCHEDULE_WORD, so the row index is shifted down. An earlier
    // word would wrap the unsigned index, which is why callers come here only for words whose role
    // is Schedule. The transfer must hold a plan.
    const ScheduleWordRule& rule =
        schedule_rule(*transfer.schedule).words[word - FIRST_SCHEDULE_WORD];
    const WordLayout& layout = *word_layout(rule.format);
    // The word is taken from the receiver row whichever row the caller is showing, so the Schedule
    // role belongs in the receiver's roles alone.
    const DecodedWord held = decode_word(transfer.plan->receiver[word]);
    std::vector<OperandSource> sources;
    for (std::size_t i = 0; i < layout.operand_count; ++i) {
        const OperandRule& operand = rule.operands[i];
        if (operand.is_constant() && operand.constant == 0) {
            continue;
        }
        const OperandLayout& field = layout.operands[i];
        std::string text = rule_text(operand);
        // The operand is worked out again at full width and compared with what its field can hold.
        // For a field whose maximum is 127, a value of 130 adds " = 130, cut to its 7-bit field:
        // 2", where the 2 is read back from the word itself.
        if (const std::uint32_t value = operand(transfer.count, transfer.timing->receiver_phase);
            value > field.max()) {
            text += " = " + std::to_string(value) + ", cut to its " +
                    std::to_string(std::bit_width(field.max())) +
                    "-bit field: " + std::to_string(held.*field.member);
        }
        sources.push_back({field.name, std::move(text)});
    }
    return sources;
}

// What the text explanation says after a word: nothing for the opening and
// closing words, the rules of a schedule word's operands, else its role.
std::string word_note(const PlanExplanation& transfer, const std::array<WordRole, ROW_WORDS>& roles,
                      std::size_t word) {
    switch (roles[word]) {
    case WordRole::Unused:
    case WordRole::Opening:
    case WordRole::Closing: return {};
    // Operands are joined with "; ". A word whose operands are all constant 0 gives an empty note,
    // which append_decoded_row takes as no note at all.
    case WordRole::Schedule: {
        std::string note;
        for (const OperandSource& source : schedule_sources(transfer, word)) {
            note += note.empty() ? "" : "; ";
            note += std::string(source.operand) + " = " + source.rule;
        }
        return note;
    }
    default: return std::string(role_note(roles[word]));
    }
}

// The number of words up to the closing word; the rest of a row is 0.
std::size_t used_words(const std::array<WordRole, ROW_WORDS>& roles) noexcept {
    // Counting back from the end keeps an unused word that stands between used ones. A row with no
    // used word gives 0, as the bound is tested before the index is formed.
    std::size_t used = roles.size();
    while (used > 0 && roles[used - 1] == WordRole::Unused) {
        --used;
    }
    return used;
}

// Lists the words up to the last one with a role, each with its note, then sums up the rest of the
// row in one line. The title must bring its own indent and line break.
void append_decoded_row(std::string& text, std::string_view title, const PlanExplanation& transfer,
                        const Row& row, const std::array<WordRole, ROW_WORDS>& roles,
                        std::size_t note_column) {
    text += title;
    const std::size_t used = used_words(roles);
    for (std::size_t i = 0; i < used; ++i) {
        std::string line = "    " + std::to_string(i) + "  ";
        line += format_decoded_word(decode_word(row[i])).view();
        if (const std::string note = word_note(transfer, roles, i); !note.empty()) {
            // Pads with blanks up to the shared note column, but leaves at least two after the
            // word. The floor matters for indexes of 10 and up, whose extra digit note_column does
            // not count: without it the resize could cut into the gap or the word.
            line.resize(std::max(line.size() + 2, note_column), ' ');
            line += note;
        }
        text += line + '\n';
    }
    // In a row of 12 words, 9 used ones give "words 9 to 11 are 0", 10 give "words 10 and 11 are
    // 0", 11 give "word 11 is 0" and 12 give no line.
    if (used + 1 < row.size()) {
        text += "       words " + std::to_string(used) +
                (used + 2 == row.size() ? " and " : " to ") + std::to_string(row.size() - 1) +
                " are 0\n";
    } else if (used + 1 == row.size()) {
        text += "       word " + std::to_string(used) + " is 0\n";
    }
}

// Where the notes after the decoded words start: two blanks after the
// longest decoded line of either row.
std::size_t note_column(const Plan& plan) {
    std::size_t longest = 0;
    for (const Row* row : {&plan.sender, &plan.receiver}) {
        // Words of the zero tail are measured as well, although they are not listed, so the column
        // can lie further right than the listed words need.
        for (const std::uint32_t word : *row) {
            longest = std::max(longest, format_decoded_word(decode_word(word)).length);
        }
    }
    // The prefix of a one-digit index is 7 characters, so a longest word of 30 characters puts the
    // notes after 39.
    return std::string_view("    0  ").size() + longest + 2;
}

// A labelled line of the explanation: "  mux time        -78".
void append_fact(std::string& text, std::string_view label, const std::string& value) {
    // No label may be longer than this, because the subtraction below is unsigned and would wrap
    // to a huge number of blanks. The longest in use, "receiver phase" and "trailing delay", have
    // 14 characters and get 2 blanks.
    constexpr std::size_t LABEL_WIDTH = 16;
    text += "  ";
    text += label;
    text.append(LABEL_WIDTH - label.size(), ' ');
    text += value;
    text += '\n';
}

// {"word":"40a000bd","format":"delay","cycles":189,"role":"start_delay"};
// a schedule word adds "rules": where its operands come from.
void write_decoded_word_json(JsonWriter<std::string>& json, const PlanExplanation& transfer,
                             const Row& row, const std::array<WordRole, ROW_WORDS>& roles,
                             std::size_t at) {
    json.open_object();
    write_decoded_members(json, decode_word(row[at]));
    json.member("role", role_name(roles[at]));
    // The object is written even when every operand is a constant 0, so a schedule word has
    // "rules" in any case, if only as {}.
    if (roles[at] == WordRole::Schedule) {
        json.key("rules").open_object();
        for (const OperandSource& source : schedule_sources(transfer, at)) {
            json.member(source.operand, source.rule);
        }
        json.close_object();
    }
    json.close_object();
}

// Unlike the text form, this writes the unused words too, so an element's place in the array is
// the word's index in the row.
void write_decoded_row_json(JsonWriter<std::string>& json, std::string_view name,
                            const PlanExplanation& transfer, const Row& row,
                            const std::array<WordRole, ROW_WORDS>& roles) {
    json.key(name).open_array();
    for (std::size_t i = 0; i < row.size(); ++i) {
        write_decoded_word_json(json, transfer, row, roles, i);
    }
    json.close_array();
}

// The role is the prefix of the member names: "sender" gives "sender_row" and "sender_position",
// with "sender_physical" ahead of them where asked for.
void write_tile_json(JsonWriter<std::string>& json, std::string_view role, const PlacedTile& tile,
                     bool with_physical) {
    const std::string prefix(role);
    if (with_physical) {
        json.member(prefix + "_physical", tile.physical);
    }
    json.member(prefix + "_row", tile.row);
    json.member(prefix + "_position", tile.position);
}

void write_range_json(JsonWriter<std::string>& json, std::string_view name, std::int64_t low,
                      std::int64_t high) {
    json.key(name).open_array().number(low).number(high).close_array();
}

// The explanation's members, after those of the plain object.
void write_explanation_members(JsonWriter<std::string>& json, const PlanExplanation& transfer) {
    // The plain answer's members are already in the same object, so a name added here must not
    // repeat one of them. That is why the physical tiles and most of the timing depend on whether
    // there is a plan.
    const bool planned = transfer.plan.has_value();
    if (transfer.sender) {
        write_tile_json(json, "sender", *transfer.sender, !planned);
    }
    if (transfer.receiver) {
        write_tile_json(json, "receiver", *transfer.receiver, !planned);
    }
    if (transfer.timing) {
        json.member("displacement", transfer.timing->displacement);
    }
    if (transfer.timing && !planned) {
        json.member("direction", transfer.timing->direction)
            .member("mux_time", transfer.timing->mux_time)
            .member("sender_delay", transfer.timing->sender_delay)
            .member("receiver_phase", transfer.timing->receiver_phase);
    }
    // A plan implies the split, trailing delay and schedule, so they are read untested. The return
    // keeps a planned transfer away from plan.error() below, which only a refusal has.
    if (planned) {
        json.member("send_words", transfer.split->send_words)
            .member("send_off_words", transfer.split->send_off_words)
            .member("trailing_delay", *transfer.trailing_delay)
            .member("schedule", schedule_counts(*transfer.schedule));
        write_decoded_row_json(json, "sender_decoded", transfer, transfer.plan->sender,
                               transfer.sender_roles);
        write_decoded_row_json(json, "receiver_decoded", transfer, transfer.plan->receiver,
                               transfer.receiver_roles);
        return;
    }
    if (const std::string meaning = refusal_meaning(transfer); !meaning.empty()) {
        json.member("meaning", meaning);
    }
    // The range shown is the limit the request broke. A topology of 90 tiles gives a logical range
    // of [0,89]; the test for 0 tiles avoids [0,-1]. A refusal that fits neither of the first two
    // cases gets the sender delay range if the timing was found, and otherwise no range.
    const ExchangeError& error = transfer.plan.error();
    if (error.is<ExchangeError::Count>()) {
        write_range_json(json, "count_range", MIN_COUNT, MAX_COUNT);
    } else if (error.is<ExchangeError::Tile>() && transfer.topology_tiles != 0) {
        write_range_json(json, "logical_range", 0,
                         static_cast<std::int64_t>(transfer.topology_tiles) - 1);
    } else if (transfer.timing) {
        write_range_json(json, "sender_delay_range", MIN_SENDER_DELAY, MAX_SENDER_DELAY);
    }
}

}  // namespace

// The role as a JSON value.
std::string_view role_name(WordRole role) noexcept {
    // These strings are values in the JSON output, so changing one changes what its readers see.
    // There is no default case, which lets a compiler warn about a role left out; "?" is for a
    // value outside the enumeration.
    switch (role) {
    case WordRole::Unused: return "unused";
    case WordRole::Opening: return "opening";
    case WordRole::Closing: return "closing";
    case WordRole::StartDelay: return "start_delay";
    case WordRole::FirstPacket: return "first_packet";
    case WordRole::Continuation: return "continuation";
    case WordRole::TrailingDelay: return "trailing_delay";
    case WordRole::ReceiverLead: return "lead";
    case WordRole::ReceiverFixed: return "fixed";
    case WordRole::Schedule: return "schedule";
    }
    return "?";
}

// The role as the text explanation says it.
std::string_view role_note(WordRole role) noexcept {
    // Roles whose JSON name already reads as plain words, such as "continuation", fall through to
    // role_name.
    switch (role) {
    case WordRole::StartDelay: return "start delay";
    case WordRole::FirstPacket: return "first packet";
    case WordRole::TrailingDelay: return "trailing delay";
    case WordRole::ReceiverLead: return "lead word";
    case WordRole::ReceiverFixed: return "the same for every transfer";
    default: return role_name(role);
    }
}

// Built from the planner's constant so that text and timing share one base. With a base of 111, a
// mux time of -78 gives a sender delay of 111 + 78 = 189.
std::string sender_delay_rule() { return std::to_string(SENDER_DELAY_BASE) + " - mux time"; }

// With a base of 4, a sender delay of 189 and a count of 53 give 4 - 189 - 53 = -238; a negative
// result means the sender row has no trailing delay, and write_explanation says ": none".
std::string trailing_delay_rule() {
    return std::to_string(TRAILING_DELAY_BASE) + " - sender delay - count";
}

// The word index is not checked and must be below ROW_WORDS. The two delays give only their
// formula, without values, while a schedule word goes through word_note and so needs a transfer
// that has a plan.
std::string word_rule(const PlanExplanation& transfer, PlanRow row, std::size_t word) {
    const auto& roles = row == PlanRow::Sender ? transfer.sender_roles : transfer.receiver_roles;
    switch (roles[word]) {
    case WordRole::StartDelay: return sender_delay_rule();
    case WordRole::TrailingDelay: return trailing_delay_rule();
    case WordRole::Schedule: return word_note(transfer, roles, word);
    default: return {};
    }
}

// The writer appends to the local string, so the line break can follow directly once the object is
// closed. The plain answer's members come first and the explanation's after them.
void write_explained_json(OutputBuffer& out, const PlanExplanation& transfer) {
    std::string text;
    JsonWriter json(text);
    json.open_object();
    write_answer_members(json, answer_of(transfer));
    write_explanation_members(json, transfer);
    json.close_object();
    text += '\n';
    out.write(text);
}

void write_explanation(OutputBuffer& out, const PlanExplanation& transfer) {
    std::string text;
    const bool planned = transfer.plan.has_value();
    // The planner checks the count before anything else, so after this refusal nothing is known of
    // the tiles or the timing and the account ends here.
    if (refused_with<ExchangeError::Count>(transfer)) {
        append_fact(text, "count",
                    plural(transfer.count, "word", "words") + ": " + outside_count_range() +
                        ", so no plan");
        out.write(text);
        return;
    }

    const auto missing = [&transfer](std::uint16_t logical) {
        return "logical " + std::to_string(logical) + ": " +
               not_in_topology(transfer.topology_tiles);
    };
    // The sender is either placed, looked up and not found, or not reported on at all; in the last
    // case only its logical number can be given.
    if (transfer.sender) {
        append_fact(text, "sender", tile_description(*transfer.sender));
    } else if (transfer.sender_not_found()) {
        append_fact(text, "sender", missing(transfer.sender_logical));
    } else {
        append_fact(text, "sender", "logical " + std::to_string(transfer.sender_logical));
    }
    // The receiver is called missing only if the sender was placed. If the sender was not, an
    // absent receiver says nothing about whether the topology has it, so the line is left out.
    if (transfer.receiver) {
        append_fact(text, "receiver", tile_description(*transfer.receiver));
    } else if (refused_with<ExchangeError::DuplicateTile>(transfer)) {
        append_fact(text, "receiver",
                    "logical " + std::to_string(transfer.receiver_logical) +
                        ": the sender itself, so no plan");
    } else if (transfer.sender) {
        append_fact(text, "receiver", missing(transfer.receiver_logical));
    }
    if (const auto& timing = transfer.timing) {
        append_fact(text, "displacement", std::to_string(timing->displacement));
        append_fact(text, "direction",
                    std::to_string(timing->direction) + " (" +
                        std::string(value_meaning_of(
                            DIRECTION_VALUES, static_cast<std::int32_t>(timing->direction))) +
                        ")");
        append_fact(text, "mux time", std::to_string(timing->mux_time));
        std::string delay = std::to_string(timing->sender_delay) + " = " + sender_delay_rule();
        // A refusal that comes with a timing is put down to the sender delay, here and in the JSON
        // range. A new kind of refusal found after the timing would need its own wording in both
        // places.
        if (!planned) {
            delay += ": " + outside_sender_delay_range() + ", so no plan";
        } else if (transfer.sender_roles[1] != WordRole::StartDelay) {
            delay += ": no start delay word";
        }
        append_fact(text, "sender delay", delay);
        // A timing implies that both tiles were placed, so the receiver is read untested. Row 3
        // gives "6 = 2 x receiver row 3"; the factor is spelled out in this text and has to follow
        // the planner's.
        append_fact(text, "receiver phase",
                    std::to_string(timing->receiver_phase) + " = 2 x receiver row " +
                        std::to_string(transfer.receiver->row));
    }
    // What was found before a refusal has been said; everything below reads parts that exist only
    // with a plan.
    if (!planned) {
        out.write(text);
        return;
    }

    const CountSplit& split = *transfer.split;
    std::string count = plural(transfer.count, "word", "words") + ": " +
                        std::to_string(split.send_words) + " in the send word";
    if (split.send_off_words != 0) {
        count += ", " + std::to_string(split.send_off_words) + " in the send-off word";
    }
    append_fact(text, "count", count);
    append_fact(text, "trailing delay",
                std::to_string(*transfer.trailing_delay) + " = " + trailing_delay_rule() +
                    (*transfer.trailing_delay >= 0 ? "" : ": none"));
    append_fact(text, "schedule", "receiver row for " + schedule_counts(*transfer.schedule));
    // One column is worked out for both rows, so the notes of the two tables line up with each
    // other.
    const std::size_t column = note_column(*transfer.plan);
    append_decoded_row(text, "  sender row\n", transfer, transfer.plan->sender,
                       transfer.sender_roles, column);
    append_decoded_row(text, "  receiver row\n", transfer, transfer.plan->receiver,
                       transfer.receiver_roles, column);
    out.write(text);
}

}  // namespace zarn_exchange::tool
