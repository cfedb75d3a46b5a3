/*
 * Renders transfers and refusals as text and as JSON. An Answer gives the short forms: a plan is
 * written straight into space reserved in the output, a refusal goes through strings. A
 * PlanExplanation gives the long forms, whose JSON begins with the same short object, left open so
 * that more members can follow. The append functions that take a char pointer return the new end
 * and do not check for space, so the reserved sizes must cover the longest text; for JSON they are
 * computed at compile time from a plan with its numbers at their widest.
 */
#include "transfer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string>
#include <vector>

#include "utf8.hpp"
#include "zarn_exchange/decode.hpp"
#include "zarn_exchange/format.hpp"

namespace zarn_exchange::tool {
namespace {

// The magnitude is formed in unsigned arithmetic, so the lowest value works too: -2147483648 has
// no positive int32_t counterpart, but 0U minus its unsigned form is 2147483648.
constexpr char* append_signed(char* out, std::int32_t value) noexcept {
    if (value < 0) {
        *out++ = '-';
        return append_decimal(out, 0U - static_cast<std::uint32_t>(value));
    }
    return append_decimal(out, static_cast<std::uint32_t>(value));
}

// The name is copied without escaping; the callers pass plain literals.
constexpr char* append_json_key(char* out, std::string_view name) noexcept {
    *out++ = '"';
    out = append_text(out, name);
    return append_text(out, "\":");
}

constexpr char* append_json_number(char* out, std::string_view name, std::uint32_t value) noexcept {
    return append_decimal(append_json_key(out, name), value);
}

constexpr char* append_json_signed(char* out, std::string_view name, std::int32_t value) noexcept {
    return append_signed(append_json_key(out, name), value);
}

// The members of the request, after the object's brace.
constexpr char* append_json_request(char* out, const Request& request) noexcept {
    out = append_json_number(out, "sender_logical", request.sender);
    *out++ = ',';
    out = append_json_number(out, "receiver_logical", request.receiver);
    *out++ = ',';
    return append_json_number(out, "count", request.count);
}

// Words are written as JSON strings, not numbers, in the form append_word gives them.
constexpr char* append_json_row(char* out, std::string_view name, const Row& row) noexcept {
    out = append_json_key(out, name);
    *out++ = '[';
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i != 0) {
            *out++ = ',';
        }
        *out++ = '"';
        out = append_word(out, row[i]);
        *out++ = '"';
    }
    *out++ = ']';
    return out;
}

// The object of a plan, line feed included: batch writes millions of them,
// so it is written in place, where the buffer is.
[[gnu::always_inline]] constexpr char* append_plan_json(char* out, const Answer& answer) noexcept {
    const Timing& timing = answer.timing;
    out = append_json_request(out, answer.request);
    *out++ = ',';
    out = append_json_number(out, "sender_physical", answer.sender_physical);
    *out++ = ',';
    out = append_json_number(out, "receiver_physical", answer.receiver_physical);
    *out++ = ',';
    out = append_json_number(out, "direction", timing.direction);
    *out++ = ',';
    // Signed, unlike the direction: mux time and sender delay can be negative.
    out = append_json_signed(out, "mux_time", timing.mux_time);
    *out++ = ',';
    out = append_json_signed(out, "sender_delay", timing.sender_delay);
    *out++ = ',';
    out = append_json_number(out, "receiver_phase", timing.receiver_phase);
    *out++ = ',';
    // Reads the plan without a test, so the answer must hold one. Both callers that take answers
    // from outside check this first.
    out = append_json_row(out, "sender", answer.plan->sender);
    *out++ = ',';
    out = append_json_row(out, "receiver", answer.plan->receiver);
    // open_json_object steps back over exactly these two characters to keep the object open; a
    // change here must be made there too.
    return append_text(out, "}\n");
}

// The longest opening append_json_open writes: the brace and `"line":N,`.
constexpr std::size_t MAX_JSON_OPEN_LENGTH =
    std::string_view("{\"line\":,").size() + std::numeric_limits<std::uint64_t>::digits10 + 1;

// The object's brace, unless the file member already opened it, and the
// request's line. Batch writes one per request: a line number that fits 32
// bits, as all but absurd inputs have, takes the short way.
[[gnu::always_inline]] inline char* append_json_open(char* out,
                                                     const RequestSource& source) noexcept {
    // With a file member, the caller has already written the brace and that member. No comma is
    // added in between, so the member's text has to bring its own.
    if (source.file_member.empty()) {
        *out++ = '{';
    }
    if (source.line != 0) {
        out = append_json_key(out, "line");
        // The limit for to_chars counts from the current end and leaves more than the 20 digits
        // that the largest 64-bit number needs, so its error result is not examined.
        out = source.line <= std::numeric_limits<std::uint32_t>::max()
                  ? append_decimal(out, static_cast<std::uint32_t>(source.line))
                  : std::to_chars(out, out + MAX_JSON_OPEN_LENGTH, source.line).ptr;
        *out++ = ',';
    }
    return out;
}

// The longest object append_plan_json writes: every number at its widest.
constexpr std::size_t MAX_PLAN_JSON_LENGTH = [] {
    constexpr std::uint16_t WIDEST_TILE = std::numeric_limits<std::uint16_t>::max();
    constexpr std::uint32_t WIDEST_UNSIGNED = std::numeric_limits<std::uint32_t>::max();
    // The minimum, not the maximum, is the widest signed number: "-2147483648" takes 11
    // characters, "2147483647" takes 10.
    constexpr std::int32_t WIDEST_SIGNED = std::numeric_limits<std::int32_t>::min();
    const Answer widest{.request = {WIDEST_TILE, WIDEST_TILE, WIDEST_UNSIGNED},
                        .sender_physical = WIDEST_TILE,
                        .receiver_physical = WIDEST_TILE,
                        .timing = {.displacement = WIDEST_SIGNED,
                                   .direction = WIDEST_UNSIGNED,
                                   .mux_time = WIDEST_SIGNED,
                                   .sender_delay = WIDEST_SIGNED,
                                   .receiver_phase = WIDEST_UNSIGNED},
                        .plan = Plan{}};
    // This runs at compile time, where writing past the end of an array is an error. If the object
    // ever outgrows 1024 characters, the build stops instead of giving a wrong length.
    std::array<char, 1024> buffer{};
    return static_cast<std::size_t>(append_plan_json(buffer.data(), widest) - buffer.data());
}();

std::string plural(std::uint32_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + ' ' + std::string(count == 1 ? one : many);
}

std::string tile_description(const PlacedTile& tile) {
    return "logical " + std::to_string(tile.logical) + ", physical " +
           std::to_string(tile.physical) + ": row " + std::to_string(tile.row) + ", position " +
           std::to_string(tile.position);
}

std::string range_text(std::int64_t low, std::int64_t high) {
    return std::to_string(low) + " to " + std::to_string(high);
}

// " (logical 0 to 1471)", or ", which has no tiles".
std::string topology_extent(std::size_t topology_tiles) {
    // Taken first, because the range of an empty topology would read "0 to -1". With 1472 tiles
    // the text ends at 1471.
    if (topology_tiles == 0) {
        return ", which has no tiles";
    }
    return " (logical " + range_text(0, static_cast<std::int64_t>(topology_tiles) - 1) + ")";
}

template <typename Variant>
bool refused_with(const PlanExplanation& transfer) {
    // The test for a missing plan comes first, because error() may be read only when there is no
    // plan.
    return !transfer.plan && transfer.plan.error().is<Variant>();
}

std::string sender_delay_refusal(const Timing& timing) {
    return "start delay " + std::to_string(timing.sender_delay) + " (" +
           std::to_string(SENDER_DELAY_BASE) + " - mux time " + std::to_string(timing.mux_time) +
           ") is outside " + range_text(MIN_SENDER_DELAY, MAX_SENDER_DELAY);
}

// What a refusal means, without its rendering; empty for a refusal that
// plan assembly cannot give.
std::string refusal_meaning(const PlanExplanation& transfer) {
    // The transfer must have been refused: reading error() of a transfer with a plan is undefined.
    const ExchangeError& error = transfer.plan.error();
    if (const auto* count = error.get_if<ExchangeError::Count>()) {
        return count_refusal(count->count);
    }
    if (error.is<ExchangeError::DuplicateTile>()) {
        return "sender and receiver are the same logical tile";
    }
    if (const auto* tile = error.get_if<ExchangeError::Tile>()) {
        // The error carries just the tile number, so the explanation decides whether it was the
        // sender or the receiver.
        return missing_tile(transfer.sender_not_found() ? "sender" : "receiver", tile->logical,
                            transfer.topology_tiles);
    }
    // The timing is needed as well, because the message quotes the delay and the mux time it came
    // from.
    if (error == ExchangeError::Schedule{ExchangeError::SENDER_DELAY} && transfer.timing) {
        return sender_delay_refusal(*transfer.timing);
    }
    return {};
}

// The counts a schedule covers: "1 to 51 words", "exactly 52 words",
// "53 words and more".
std::string schedule_counts(ReceiverSchedule schedule) {
    const ReceiverScheduleRule& rule = schedule_rule(schedule);
    // Tested before the upper limit, so a schedule for a single count is worded "exactly" even if
    // that count is the maximum.
    if (rule.min_count == rule.max_count) {
        return "exactly " + std::to_string(rule.min_count) + " words";
    }
    // An upper end at MAX_COUNT is the limit of the planner rather than of the schedule, so it is
    // not spelled out.
    if (rule.max_count == MAX_COUNT) {
        return std::to_string(rule.min_count) + " words and more";
    }
    return range_text(rule.min_count, rule.max_count) + " words";
}

// "count - 1", "receiver phase + 51 - count", "1600": the terms that add
// first, then those that subtract.
std::string rule_text(const OperandRule& rule) {
    // Only the sign of a factor decides on which side its term goes; its size is not written, so
    // the wording fits factors of -1, 0 and 1. For a count factor of -1, a phase factor of 1 and
    // the constant 51, `added` holds "receiver phase" and "51" and `subtracted` holds "count",
    // which gives "receiver phase + 51 - count".
    std::vector<std::string> added;
    std::vector<std::string> subtracted;
    if (rule.count_factor != 0) {
        (rule.count_factor > 0 ? added : subtracted).emplace_back("count");
    }
    if (rule.phase_factor != 0) {
        (rule.phase_factor > 0 ? added : subtracted).emplace_back("receiver phase");
    }
    // A zero constant is dropped unless it is the whole rule, which then reads "0". A negative one
    // is stored by its magnitude, widened to 64 bits before the sign is turned.
    if (rule.constant != 0 || (added.empty() && subtracted.empty())) {
        (rule.constant >= 0 ? added : subtracted)
            .push_back(std::to_string(rule.constant < 0 ? -std::int64_t{rule.constant}
                                                        : std::int64_t{rule.constant}));
    }
    // With nothing to add, the text starts from 0, so a lone subtracted count reads "0 - count".
    std::string text = added.empty() ? "0" : added.front();
    for (std::size_t i = 1; i < added.size(); ++i) {
        text += " + " + added[i];
    }
    for (const std::string& term : subtracted) {
        text += " - " + term;
    }
    return text;
}

// The operand name is a view of the word layout's text, while the rule owns its text.
struct OperandSource {
    std::string_view operand;
    std::string rule;
};

// Where the operands of a schedule word come from: every operand that is
// not a constant 0.
std::vector<OperandSource> schedule_sources(const PlanExplanation& transfer, std::size_t word) {
    // Callers ask only for words whose role is Schedule. The transfer must have a schedule, and a
    // word before FIRST_SCHEDULE_WORD would make the unsigned index wrap.
    const ScheduleWordRule& rule =
        schedule_rule(*transfer.schedule).words[word - FIRST_SCHEDULE_WORD];
    // Dereferenced without a test: the format of a schedule rule must be one that has a layout.
    const WordLayout& layout = *word_layout(rule.format);
    std::vector<OperandSource> sources;
    for (std::size_t i = 0; i < layout.operand_count; ++i) {
        const OperandRule& operand = rule.operands[i];
        // Judged by the rule, not by the result: an operand that depends on the count is listed
        // even when it comes to 0 for this transfer.
        if (!operand.is_constant() || operand.constant != 0) {
            sources.push_back({layout.operands[i].name, rule_text(operand)});
        }
    }
    return sources;
}

// The role as a JSON value.
std::string_view role_name(WordRole role) {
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
std::string_view role_note(WordRole role) {
    switch (role) {
    case WordRole::StartDelay: return "start delay";
    case WordRole::FirstPacket: return "first packet";
    case WordRole::TrailingDelay: return "trailing delay";
    case WordRole::ReceiverLead: return "lead word";
    case WordRole::ReceiverFixed: return "the same for every transfer";
    // The remaining roles read well enough by their JSON names, such as "continuation".
    default: return role_name(role);
    }
}

// What the text explanation says after a word: nothing for the opening and
// closing words, the rules of a schedule word's operands, else its role.
std::string word_note(const PlanExplanation& transfer, const std::array<WordRole, ROW_WORDS>& roles,
                      std::size_t word) {
    switch (roles[word]) {
    case WordRole::Unused:
    case WordRole::Opening:
    case WordRole::Closing: return {};
    case WordRole::Schedule: {
        std::string note;
        // Operands are joined as "name = rule; name = rule". If none is worth listing, the note
        // stays empty and the caller adds nothing after the word.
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
    // Searches from the end, so that an unused word between used ones would still be counted. A
    // row of nothing but unused words gives 0.
    std::size_t used = roles.size();
    while (used > 0 && roles[used - 1] == WordRole::Unused) {
        --used;
    }
    return used;
}

void append_decoded_row(std::string& text, std::string_view title, const PlanExplanation& transfer,
                        const Row& row, const std::array<WordRole, ROW_WORDS>& roles,
                        std::size_t note_column) {
    text += title;
    const std::size_t used = used_words(roles);
    for (std::size_t i = 0; i < used; ++i) {
        std::string line = "    " + std::to_string(i) + "  ";
        line += format_decoded_word(decode_word(row[i])).view();
        if (const std::string note = word_note(transfer, roles, i); !note.empty()) {
            // Pads to the shared column but always keeps at least two blanks; without the max,
            // resize would cut off a line longer than the column.
            line.resize(std::max(line.size() + 2, note_column), ' ');
            line += note;
        }
        text += line + '\n';
    }
    // The unused tail is summed up in one line. In a row of 8 words, 5 used ones give "words 5 to
    // 7 are 0", 6 give "words 6 and 7 are 0", 7 give "word 7 is 0", and a full row gives no line.
    // Adding to `used` rather than subtracting from the size keeps the unsigned arithmetic from
    // wrapping.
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
    // Unused words are measured too, although append_decoded_row does not print them one by one.
    std::size_t longest = 0;
    for (const Row* row : {&plan.sender, &plan.receiver}) {
        for (const std::uint32_t word : *row) {
            longest = std::max(longest, format_decoded_word(decode_word(word)).length);
        }
    }
    // The literal has the length of the prefix append_decoded_row puts before each word, with a
    // one-digit index. The two must change together or the notes lose their alignment.
    return std::string_view("    0  ").size() + longest + 2;
}

// A labelled line of the explanation: "  mux time        -78".
void append_fact(std::string& text, std::string_view label, const std::string& value) {
    constexpr std::size_t LABEL_WIDTH = 16;
    text += "  ";
    text += label;
    // A label must not be longer than 16 characters, or the unsigned difference wraps; "receiver
    // phase" and "trailing delay" take 14.
    text.append(LABEL_WIDTH - label.size(), ' ');
    text += value;
    text += '\n';
}

// Appends members to a JSON object that is already open in the caller's string. Each member starts
// with a comma, so the object must have a first member before this is used, and the caller writes
// the closing brace. The string is held by reference and must outlive the helper.
class JsonObject {
public:
    explicit JsonObject(std::string& text) : text_(text) {}
    void number(std::string_view key, std::int64_t value) {
        key_of(key);
        text_ += std::to_string(value);
    }
    void string(std::string_view key, std::string_view value) {
        key_of(key);
        text_ += json_string(value);
    }
    void range(std::string_view key, std::int64_t low, std::int64_t high) {
        key_of(key);
        text_ += '[' + std::to_string(low) + ',' + std::to_string(high) + ']';
    }
    // The value goes in as it is, without quotes or escapes, so it must already be complete JSON.
    void raw(std::string_view key, std::string_view json) {
        key_of(key);
        text_ += json;
    }

private:
    void key_of(std::string_view key) {
        text_ += ",\"";
        text_ += key;
        text_ += "\":";
    }
    std::string& text_;
};

// {"word":"40a000bd","format":"delay","cycles":189,"role":"start delay"};
// a schedule word adds "rules": where its operands come from.
std::string decoded_json(const PlanExplanation& transfer, const Row& row,
                         const std::array<WordRole, ROW_WORDS>& roles, std::size_t at) {
    const DecodedWord decoded = decode_word(row[at]);
    // The first member is written by hand, because JsonObject puts a comma before each of its own.
    std::string text = "{\"word\":\"";
    char digits[WORD_TEXT_LENGTH];
    text += std::string_view(digits, append_word(digits, decoded.word));
    text += '"';
    JsonObject object(text);
    object.string("format", format_name(decoded.format));
    // A format without a layout has no operands to name, and the object then holds just the word,
    // the format and the role.
    if (const WordLayout* layout = word_layout(decoded.format)) {
        for (std::size_t i = 0; i < layout->operand_count; ++i) {
            const OperandLayout& operand = layout->operands[i];
            // The layout's member pointer picks the operand's field in the decoded word. The value
            // is widened to 64 bits before the offset is added, so the sum cannot wrap in the
            // field's own type.
            object.number(operand.shown_name,
                          std::int64_t{decoded.*(operand.member)} + operand.shown_offset);
        }
    }
    object.string("role", role_name(roles[at]));
    if (roles[at] == WordRole::Schedule) {
        std::string rules;
        for (const OperandSource& source : schedule_sources(transfer, at)) {
            rules += rules.empty() ? '{' : ',';
            rules += json_string(source.operand) + ':' + json_string(source.rule);
        }
        object.raw("rules", rules + '}');
    }
    return text + '}';
}

std::string decoded_row_json(const PlanExplanation& transfer, const Row& row,
                             const std::array<WordRole, ROW_WORDS>& roles) {
    std::string text = "[";
    // Unused words are included, unlike in the text form, so an index in this array is the index
    // of the word in the row.
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i != 0) {
            text += ',';
        }
        text += decoded_json(transfer, row, roles, i);
    }
    return text + ']';
}

void append_tile_json(JsonObject& object, std::string_view role, const PlacedTile& tile,
                      bool with_physical) {
    const std::string prefix(role);
    // The short object of a plan already has the physical tiles, and writing them again would
    // repeat a key.
    if (with_physical) {
        object.number(prefix + "_physical", tile.physical);
    }
    object.number(prefix + "_row", tile.row);
    object.number(prefix + "_position", tile.position);
}

// The explanation's part of a JSON object, after what the plain object holds.
void append_explanation_json(std::string& text, const PlanExplanation& transfer) {
    JsonObject object(text);
    const bool planned = transfer.plan.has_value();
    if (transfer.sender) {
        append_tile_json(object, "sender", *transfer.sender, !planned);
    }
    if (transfer.receiver) {
        append_tile_json(object, "receiver", *transfer.receiver, !planned);
    }
    if (transfer.timing) {
        object.number("displacement", transfer.timing->displacement);
    }
    // For a plan these four are already in the short object, so they are added only to a refusal.
    // The displacement above is in neither and goes to both.
    if (transfer.timing && !planned) {
        object.number("direction", transfer.timing->direction);
        object.number("mux_time", transfer.timing->mux_time);
        object.number("sender_delay", transfer.timing->sender_delay);
        object.number("receiver_phase", transfer.timing->receiver_phase);
    }
    // A plan implies that the split, the trailing delay and the schedule are present, so they are
    // read without a test. The early return keeps the refusal part below away from a transfer that
    // has no error.
    if (planned) {
        object.number("send_words", transfer.split->send_words);
        object.number("send_off_words", transfer.split->send_off_words);
        object.number("trailing_delay", *transfer.trailing_delay);
        object.string("schedule", schedule_counts(*transfer.schedule));
        object.raw("sender_decoded",
                   decoded_row_json(transfer, transfer.plan->sender, transfer.sender_roles));
        object.raw("receiver_decoded",
                   decoded_row_json(transfer, transfer.plan->receiver, transfer.receiver_roles));
        return;
    }
    if (const std::string meaning = refusal_meaning(transfer); !meaning.empty()) {
        object.string("meaning", meaning);
    }
    const ExchangeError& error = transfer.plan.error();
    // At most one range is added, the one the request fell outside of. The order matters: a
    // refusal with timing that is about neither the count nor a tile is put down to the sender
    // delay.
    if (error.is<ExchangeError::Count>()) {
        object.range("count_range", MIN_COUNT, MAX_COUNT);
    } else if (error.is<ExchangeError::Tile>() && transfer.topology_tiles != 0) {
        object.range("logical_range", 0, static_cast<std::int64_t>(transfer.topology_tiles) - 1);
    } else if (transfer.timing) {
        object.range("sender_delay_range", MIN_SENDER_DELAY, MAX_SENDER_DELAY);
    }
}

}  // namespace

// For a refusal the physical tiles and the timing keep their initial values, since the explanation
// may not have them; the renderers read these fields only when there is a plan.
Answer answer_of(const PlanExplanation& transfer) noexcept {
    Answer answer{.request = {transfer.sender_logical, transfer.receiver_logical, transfer.count},
                  .plan = transfer.plan};
    if (transfer.plan) {
        answer.sender_physical = transfer.sender->physical;
        answer.receiver_physical = transfer.receiver->physical;
        answer.timing = *transfer.timing;
    }
    return answer;
}

void write_transfer_text(Output& out, const Answer& answer) {
    if (answer.plan) {
        // The line is built in the reserved space, and commit takes the end that
        // append_transfer_line returns.
        out.commit(append_transfer_line(
            out.reserve<MAX_TRANSFER_LINE_LENGTH>(), answer.request.sender, answer.sender_physical,
            answer.request.receiver, answer.receiver_physical, *answer.plan));
        return;
    }
    out.write(std::to_string(answer.request.sender) + "->" +
              std::to_string(answer.request.receiver) + " error=" + to_string(answer.plan.error()) +
              "\n");
}

namespace {

// The plain object of an answer, open: without its closing brace and line
// feed, so that more members can follow.
std::string open_json_object(const Answer& answer, const RequestSource& source = {}) {
    // Large enough for the opening and the longest plan. The file member has no such bound, so it
    // goes into the string and not into this array.
    std::array<char, MAX_JSON_OPEN_LENGTH + MAX_PLAN_JSON_LENGTH> object;
    // With a file member the brace must come before it, so it is written here and append_json_open
    // leaves it out. One of the two writes it, never both.
    std::string text(source.file_member.empty() ? "" : "{");
    text += source.file_member;
    char* const begin = object.data();
    char* end = append_json_open(begin, source);
    if (answer.plan) {
        // Takes back the closing brace and the line feed, so the next member can be appended
        // directly.
        end = append_plan_json(end, answer) - std::string_view("}\n").size();
        return text + std::string(begin, end);
    }
    end = append_json_request(end, answer.request);
    return text + std::string(begin, end) +
           ",\"error\":" + json_string(to_string(answer.plan.error()));
}

}  // namespace

void write_transfer_json(Output& out, const Answer& answer, const RequestSource& source) {
    if (answer.plan) {  // batch writes these by the million: straight into the buffer
        // Written on its own, ahead of the reserve, because the reserved size covers the opening
        // and the plan but not a file member of unknown length.
        if (!source.file_member.empty()) {
            out.write("{");
            out.write(source.file_member);
        }
        char* const begin = out.reserve<MAX_JSON_OPEN_LENGTH + MAX_PLAN_JSON_LENGTH>();
        out.commit(append_plan_json(append_json_open(begin, source), answer));
        return;
    }
    // A refusal's message has no fixed maximum length, so it takes the way through a string.
    out.write(open_json_object(answer, source) + "}\n");
}

void write_explained_json(Output& out, const PlanExplanation& transfer) {
    // The short members come first and unchanged, so a reader of the plain object finds them here
    // too.
    std::string text = open_json_object(answer_of(transfer));
    append_explanation_json(text, transfer);
    text += "}\n";
    out.write(text);
}

// Follows the transfer as far as it got: the count, the two tiles, the timing, then the plan. Each
// line needs facts that a refusal may have left unset, so the report ends at the first stage that
// failed. The text is gathered in a string and written once.
void write_explanation(Output& out, const PlanExplanation& transfer) {
    std::string text;
    const bool planned = transfer.plan.has_value();
    // A refused count leaves nothing else to tell, not even about the tiles.
    if (refused_with<ExchangeError::Count>(transfer)) {
        append_fact(text, "count",
                    plural(transfer.count, "word", "words") + ": outside " +
                        range_text(MIN_COUNT, MAX_COUNT) + ", so no plan");
        out.write(text);
        return;
    }

    const auto missing = [&transfer](std::uint16_t logical) {
        return "logical " + std::to_string(logical) + ": not in the topology" +
               topology_extent(transfer.topology_tiles);
    };
    // Three cases: the sender was placed, it was looked up and not found, or it was not looked up,
    // as when sender and receiver are the same tile. In the last case just its number is known.
    if (transfer.sender) {
        append_fact(text, "sender", tile_description(*transfer.sender));
    } else if (transfer.sender_not_found()) {
        append_fact(text, "sender", missing(transfer.sender_logical));
    } else {
        append_fact(text, "sender", "logical " + std::to_string(transfer.sender_logical));
    }
    if (transfer.receiver) {
        append_fact(text, "receiver", tile_description(*transfer.receiver));
    } else if (refused_with<ExchangeError::DuplicateTile>(transfer)) {
        append_fact(text, "receiver",
                    "logical " + std::to_string(transfer.receiver_logical) +
                        ": the sender itself, so no plan");
    } else if (transfer.sender) {
        // With the sender placed and the tiles different, a receiver without a place is one the
        // topology lacks. If the sender itself is missing, no receiver line is written.
        append_fact(text, "receiver", missing(transfer.receiver_logical));
    }
    if (const auto& timing = transfer.timing) {
        append_fact(text, "displacement", std::to_string(timing->displacement));
        append_fact(text, "direction",
                    std::to_string(timing->direction) + (timing->direction == DIRECTION_POSITIVE
                                                             ? " (positive displacement)"
                                                             : " (negative displacement)"));
        append_fact(text, "mux time", std::to_string(timing->mux_time));
        std::string delay = std::to_string(timing->sender_delay) + " = " +
                            std::to_string(SENDER_DELAY_BASE) + " - mux time";
        // Timing without a plan means that the sender delay was out of range. With a plan, word 1
        // of the sender row shows whether the delay got a word of its own.
        if (!planned) {
            delay += ": outside " + range_text(MIN_SENDER_DELAY, MAX_SENDER_DELAY) + ", so no plan";
        } else if (transfer.sender_roles[1] != WordRole::StartDelay) {
            delay += ": no start delay word";
        }
        append_fact(text, "sender delay", delay);
        append_fact(text, "receiver phase",
                    std::to_string(timing->receiver_phase) + " = 2 x receiver row " +
                        std::to_string(transfer.receiver->row));
    }
    // What follows reads the split, the trailing delay, the schedule and both rows, which need a
    // plan.
    if (!planned) {
        out.write(text);
        return;
    }

    const CountSplit& split = *transfer.split;
    std::string count = plural(transfer.count, "word", "words") + ": " +
                        std::to_string(split.send_words) + " in the send word";
    // The send-off word is mentioned only when it carries part of the count.
    if (split.send_off_words != 0) {
        count += ", " + std::to_string(split.send_off_words) + " in the send-off word";
    }
    append_fact(text, "count", count);
    // Shows the sum behind the number. A negative result is still printed, marked ": none".
    append_fact(text, "trailing delay",
                std::to_string(*transfer.trailing_delay) + " = " +
                    std::to_string(TRAILING_DELAY_BASE) + " - sender delay - count" +
                    (*transfer.trailing_delay >= 0 ? "" : ": none"));
    append_fact(text, "schedule", "receiver row for " + schedule_counts(*transfer.schedule));
    // One column for both rows, so their notes stand under one another.
    const std::size_t column = note_column(*transfer.plan);
    append_decoded_row(text, "  sender row\n", transfer, transfer.plan->sender,
                       transfer.sender_roles, column);
    append_decoded_row(text, "  receiver row\n", transfer, transfer.plan->receiver,
                       transfer.receiver_roles, column);
    out.write(text);
}

// The transfer must have been refused. The message gives the meaning first, when there is one, and
// ends with the error's own rendering; no line feed is added.
std::string refusal_message(const PlanExplanation& transfer) {
    std::string message = "cannot plan " + std::to_string(transfer.sender_logical) + "->" +
                          std::to_string(transfer.receiver_logical) + " (" +
                          plural(transfer.count, "word", "words") + "): ";
    if (const std::string meaning = refusal_meaning(transfer); !meaning.empty()) {
        message += meaning + ": ";
    }
    return message + to_string(transfer.plan.error());
}

std::string count_refusal(std::uint32_t count) {
    return "count " + std::to_string(count) + " is outside " + range_text(MIN_COUNT, MAX_COUNT);
}

std::string missing_tile(std::string_view role, std::uint16_t logical, std::size_t topology_tiles) {
    return std::string(role) + ' ' + std::to_string(logical) + " is not in the topology" +
           topology_extent(topology_tiles);
}

// The result includes its quotes, so callers must not add their own. Well-formed multi-byte
// characters are copied whole; quotes, backslashes and control characters below 0x20 are escaped.
std::string json_string(std::string_view text) {
    static constexpr std::string_view hex_digits = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            // JSON is UTF-8: a byte that is not part of a well-formed
            // character becomes U+FFFD, as strict readers require.
            const std::size_t length = utf8_sequence_at(text, at).length;
            out += length == 0 ? std::string_view("\\ufffd") : text.substr(at, length);
            // Length 0 still moves on by one byte, otherwise malformed input would loop forever.
            at += std::max<std::size_t>(length, 1);
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex_digits[byte >> 4];
                out += hex_digits[byte & 0xF];
            } else {
                out += c;
            }
        }
        ++at;
    }
    out += '"';
    return out;
}

}  // namespace zarn_exchange::tool
