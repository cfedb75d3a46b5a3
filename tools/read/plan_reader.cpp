/*
 * Cuts input that arrives in pieces into lines, recognises the form of each line and hands plans,
 * refusals and malformed records to a sink. feed joins the pieces in pending_, and line picks the
 * parser from the first byte, the first token and the state left by earlier lines. A plan on one
 * line goes to the sink at once, while rows given a word a line build up in decoded_ until
 * add_decoded_word has both. JSON lines are first read whole into a PlanJsonObject and then
 * interpreted. finish must follow the last feed, to take a line without a line feed and to refuse
 * rows left incomplete. Errors go through fail, whose false travels up to the caller.
 */
#include "read/plan_reader.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <expected>
#include <type_traits>
#include <utility>
#include <vector>

#include "read/numbers.hpp"
#include "read/word_place.hpp"
#include "text/escape.hpp"
#include "text/forms.hpp"
#include "text/wording.hpp"
#include "zarn_exchange/decode.hpp"

namespace zarn_exchange::tool {
namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

[[nodiscard]] constexpr bool is_blank(char c) noexcept {
    return BLANKS.find(c) != std::string_view::npos;
}
[[nodiscard]] constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The result is at most text.size() when `at` is, so callers can pass it to substr, which throws
// for a larger position, without a check of their own.
[[nodiscard]] std::size_t skip_blanks(std::string_view text, std::size_t at) noexcept {
    while (at < text.size() && is_blank(text[at])) {
        ++at;
    }
    return at;
}
[[nodiscard]] std::size_t token_end(std::string_view text, std::size_t at) noexcept {
    while (at < text.size() && !is_blank(text[at])) {
        ++at;
    }
    return at;
}
// Blanks go from the end only, so an offset into the result is still an offset into the line and
// columns stay right.
[[nodiscard]] std::string_view trimmed_end(std::string_view text) noexcept {
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The numbers of "0(0)->1(2)" (four, `physical`) or "0->0" (two), each as
// its digits, when `text` is that and nothing else.
[[nodiscard]] std::optional<std::vector<std::string_view>> answer_tiles(std::string_view text,
                                                                        bool physical) {
    std::vector<std::string_view> numbers;
    std::size_t at = 0;
    // Pushes a piece even when it is empty, but then returns false. The list is handed out only
    // after a full match, so callers get exactly four or two non-empty numbers.
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < text.size() && is_digit(text[at])) {
            ++at;
        }
        numbers.push_back(text.substr(start, at - start));
        return at > start;
    };
    // Moves `at` only on a match. The substr cannot throw, as `at` never passes the end of the
    // text.
    const auto literal = [&](std::string_view expected) {
        if (text.substr(at).starts_with(expected)) {
            at += expected.size();
            return true;
        }
        return false;
    };
    const auto tile = [&] {
        return digits() && (!physical || (literal("(") && digits() && literal(")")));
    };
    // The && chain reads from left to right and stops at the first mismatch. "0(0)->1(2)" gives 0,
    // 0, 1, 2 when `physical`; without it the match already stops at the first "(". The last test
    // refuses text after the second tile.
    if (tile() && literal("->") && tile() && at == text.size()) {
        return numbers;
    }
    return std::nullopt;
}

// The values of the N tile numbers of a plan or refusal line, or the first
// of them that is no tile number.
template <std::size_t N>
[[nodiscard]] std::expected<std::array<std::uint16_t, N>, std::string_view>
tile_values(const std::vector<std::string_view>& numbers) {
    // `numbers` must hold at least N entries; answer_tiles gives four or two, to match the N its
    // callers use.
    std::array<std::uint16_t, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        const auto value = parse_decimal(numbers[i], MAX_TILE_ARGUMENT);
        if (!value) {
            // The view handed back still points into the caller's line, which lets the caller work
            // out the column by subtracting pointers.
            return std::unexpected(numbers[i]);
        }
        values[i] = static_cast<std::uint16_t>(*value);
    }
    return values;
}


}  // namespace

// A member of a JSON object that the reader keeps: a string, a number or
// another bare value (its text), or an array of those.
struct PlanJsonValue {
    // Other stands for a value that was passed over: an object as a member's value, or an array or
    // object inside an array. Its text stays empty, and only its kind and column are of use.
    enum class Kind : std::uint8_t { String, Bare, Array, Other };
    Kind kind = Kind::Other;
    std::string text;
    // Counted from 1, at the first byte of the value, for error messages.
    std::size_t column = 0;
    // Filled for Array only, one entry for each element, nested ones included, so that its size is
    // the array's real length.
    std::vector<PlanJsonValue> elements;
};

// One JSON object on one line, read as far as a plan's object needs: the
// members at its top with their values, nested values passed over.
class PlanJsonObject {
public:
    // Only a view is kept, so the text must outlive this object.
    explicit PlanJsonObject(std::string_view text) : text_(text) {}

    // The object at `at`; false with problem() and column() when it is not
    // one, or something but blanks follows it.
    bool read(std::size_t at) {
        // at_ is both the reading position and, after a failure, the place of the fault that
        // column() reports. The methods below therefore leave it on the offending byte when they
        // fail.
        at_ = at;
        if (!object_members()) {
            return false;
        }
        at_ = skip_blanks(text_, at_);
        // Only blanks may follow the closing brace; a second object on the same line is refused.
        if (at_ < text_.size()) {
            return fail("text after the JSON object: " + quoted(text_.substr(at_)));
        }
        return true;
    }

    // Gives null for a key that is absent. The pointer leads into members_, so it is good only as
    // long as this object lives and is not read again.
    [[nodiscard]] const PlanJsonValue* member(std::string_view key) const noexcept {
        const PlanJsonValue* found = nullptr;
        for (const auto& [name, value] : members_) {
            if (name == key) {
                found = &value;  // the last one given, as JSON readers take it
            }
        }
        return found;
    }

    [[nodiscard]] const std::string& problem() const noexcept { return problem_; }
    [[nodiscard]] std::size_t column() const noexcept { return at_ + 1; }

private:
    bool fail(std::string message) {
        problem_ = std::move(message);
        return false;
    }

    [[nodiscard]] bool at_end() const noexcept { return at_ >= text_.size(); }
    // The '\0' at the end matches none of the punctuation compared with, so callers can look ahead
    // without a bounds check.
    [[nodiscard]] char next() const noexcept { return at_end() ? '\0' : text_[at_]; }
    void blanks() noexcept { at_ = skip_blanks(text_, at_); }

    // Skips blanks, then takes `c` or fails without moving, which leaves column() on the
    // unexpected byte. `what` is the wording for the message.
    bool expect(char c, std::string_view what) {
        blanks();
        if (next() != c) {
            return fail(at_end() ? "the JSON object ends before " + std::string(what)
                                 : "expected " + std::string(what) + " here, not " +
                                       quoted(text_.substr(at_, 1)));
        }
        ++at_;
        return true;
    }

    bool object_members() {
        if (!expect('{', "'{'")) {
            return false;
        }
        // The empty object needs its own test, because the loop below insists on a key. For the
        // same reason a comma before '}' is refused: after a ',' only a '"' is accepted.
        blanks();
        if (next() == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            blanks();
            if (next() != '"') {
                return fail("expected a member's key, a JSON string, here");
            }
            std::string key;
            // string() takes for granted that at_ is on the opening quote, which the check above
            // has made sure of.
            if (!string(key) || !expect(':', "':' after the key")) {
                return false;
            }
            PlanJsonValue value;
            if (!top_value(value)) {
                return false;
            }
            // Duplicate keys are all stored, in the order given; member() picks among them.
            members_.emplace_back(std::move(key), std::move(value));
            blanks();
            if (next() == ',') {
                ++at_;
                continue;
            }
            return expect('}', "',' or '}'");
        }
    }

    // A member's value: kept when it is a scalar or an array of scalars.
    bool top_value(PlanJsonValue& value) {
        blanks();
        value.column = at_ + 1;
        if (next() == '[') {
            value.kind = PlanJsonValue::Kind::Array;
            ++at_;
            blanks();
            // An empty array ends here. The loop below wants an element after '[' and after each
            // ',', so "[1,]" fails in scalar at the ']'.
            if (next() == ']') {
                ++at_;
                return true;
            }
            for (;;) {
                blanks();
                PlanJsonValue element;
                element.column = at_ + 1;
                // A nested element is skipped but still counted and given its column. A row
                // holding one then fails in word_value at that place, not with a wrong length.
                if (next() == '[' || next() == '{') {
                    element.kind = PlanJsonValue::Kind::Other;
                    if (!skip_value()) {
                        return false;
                    }
                } else if (!scalar(element)) {
                    return false;
                }
                value.elements.push_back(std::move(element));
                blanks();
                if (next() == ',') {
                    ++at_;
                    continue;
                }
                return expect(']', "',' or ']'");
            }
        }
        if (next() == '{') {
            value.kind = PlanJsonValue::Kind::Other;
            return skip_value();
        }
        return scalar(value);
    }

    bool scalar(PlanJsonValue& value) {
        blanks();
        // Set after the blanks, so the column is that of the value's first byte, the quote for a
        // string.
        value.column = at_ + 1;
        if (at_end()) {
            return fail("the JSON object ends before a value");
        }
        if (next() == '"') {
            value.kind = PlanJsonValue::Kind::String;
            return string(value.text);
        }
        const std::size_t start = at_;
        // A bare value runs to the next blank, comma, colon or closing bracket and is not checked
        // here. Whether "12" or "true" will do is decided where the member is used.
        while (!at_end() && !is_blank(next()) && next() != ',' && next() != ']' && next() != '}' &&
               next() != ':') {
            ++at_;
        }
        // Nothing was taken, so a separator stands where a value should: the second comma of
        // "[1,,2]" ends up here.
        if (at_ == start) {
            return fail("expected a JSON value here");
        }
        value.kind = PlanJsonValue::Kind::Bare;
        value.text = std::string(text_.substr(start, at_ - start));
        return true;
    }

    // A nested array or object, passed over.
    bool skip_value() {
        // at_ must be on '[' or '{'. The bracket chosen here is the only one that ends this level;
        // the other closing bracket goes to scalar, which takes no bytes there and fails, so "[}"
        // is refused.
        const char open = next();
        ++at_;
        const char close = open == '[' ? ']' : '}';
        for (;;) {
            blanks();
            if (at_end()) {
                return fail("the JSON object ends inside a nested value");
            }
            if (next() == close) {
                ++at_;
                return true;
            }
            // Separators inside a skipped value are stepped over without a check of their order,
            // as only its end matters.
            if (next() == ',' || next() == ':') {
                ++at_;
            } else if (next() == '[' || next() == '{') {
                // Each nested bracket gets a call of its own, so each closing bracket is matched
                // with the right opening one.
                if (!skip_value()) {
                    return false;
                }
            } else {
                // Strings are read in full even though they are dropped; otherwise a ']' or '}'
                // inside quotes would end the nested value too early.
                PlanJsonValue ignored;
                if (!scalar(ignored)) {
                    return false;
                }
            }
        }
    }

    // A JSON string at '"', its escapes read; a \u escape becomes UTF-8 (a
    // lone surrogate U+FFFD).
    bool string(std::string& out) {
        // Steps over the opening quote, which the callers have already seen.
        ++at_;
        for (;;) {
            if (at_end()) {
                return fail("the JSON string is not closed on its line");
            }
            const char c = text_[at_++];
            if (c == '"') {
                return true;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            // The line may end right after a backslash, so the end is tested again before the next
            // byte is read.
            if (at_end()) {
                return fail("the JSON string is not closed on its line");
            }
            const char escape = text_[at_++];
            constexpr std::string_view ESCAPES = "\"\\/bfnrt";
            constexpr std::string_view MEANINGS = "\"\\/\b\f\n\r\t";
            // The tables run in parallel: the letter's index in ESCAPES is the index of its
            // meaning. 't' is at 7, and MEANINGS[7] is the tab.
            if (const std::size_t index = ESCAPES.find(escape); index != std::string_view::npos) {
                out += MEANINGS[index];
            } else if (escape == 'u') {
                std::uint32_t code = 0;
                if (!code_unit(code)) {
                    return false;
                }
                if (code >= 0xD800 && code <= 0xDBFF && text_.substr(at_).starts_with("\\u")) {
                    at_ += 2;
                    std::uint32_t low = 0;
                    if (!code_unit(low)) {
                        return false;
                    }
                    // D834 with DD1E gives 0x10000 + (0x34 << 10) + 0x11E = 0x1D11E.
                    code = low >= 0xDC00 && low <= 0xDFFF
                               ? 0x10000 + ((code - 0xD800) << 10U) + (low - 0xDC00)
                               : 0xFFFD;
                } else if (code >= 0xD800 && code <= 0xDFFF) {
                    // A surrogate by itself is no character and has no valid UTF-8 form.
                    code = 0xFFFD;
                }
                append_utf8(out, code);
            } else {
                // Steps back onto the byte after the backslash, so that the column and the quoted
                // text show that byte.
                --at_;
                return fail(quoted(text_.substr(at_, 1)) +
                            " after a backslash is not a JSON escape");
            }
        }
    }

    bool code_unit(std::uint32_t& code) {
        // Near the end of the line substr gives fewer than four bytes, which the length test below
        // refuses. The prefix test is needed because "0x41" is four bytes long but not four
        // digits.
        const auto digits = parse_hex_word(text_.substr(at_, 4));
        if (text_.size() - at_ < 4 || !digits || has_hex_prefix(text_.substr(at_, 4))) {
            return fail("a \\u escape takes four hexadecimal digits");
        }
        code = *digits;
        // Moves on only after success, so an error points at the first of the four digits.
        at_ += 4;
        return true;
    }

    // The leading byte's high bits tell the length and each further byte carries six bits. U+20AC
    // becomes E2 82 AC: 0xE0 | 2, 0x80 | 2, 0x80 | 0x2C.
    static void append_utf8(std::string& out, std::uint32_t code) {
        const auto byte = [](std::uint32_t bits) { return static_cast<char>(bits); };
        if (code < 0x80) {
            out += byte(code);
        } else if (code < 0x800) {
            out += byte(0xC0U | (code >> 6U));
            out += byte(0x80U | (code & 0x3FU));
        } else if (code < 0x10000) {
            out += byte(0xE0U | (code >> 12U));
            out += byte(0x80U | ((code >> 6U) & 0x3FU));
            out += byte(0x80U | (code & 0x3FU));
        } else {
            out += byte(0xF0U | (code >> 18U));
            out += byte(0x80U | ((code >> 12U) & 0x3FU));
            out += byte(0x80U | ((code >> 6U) & 0x3FU));
            out += byte(0x80U | (code & 0x3FU));
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string problem_;
    std::vector<std::pair<std::string, PlanJsonValue>> members_;
};

// `source` names the input in messages. Results go to `sink`, whose return value is passed back to
// the caller, so false from it stops the reading.
PlanReader::PlanReader(std::string source, PlanSink& sink)
    : source_(std::move(source)), sink_(sink) {}

// The pieces may be cut anywhere, even inside a word or a UTF-8 sequence: nothing is interpreted
// until the line feed has come.
bool PlanReader::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t line_feed = bytes.find('\n');
        // Without a line feed the position is npos, and substr then takes all that is left.
        const std::string_view piece = bytes.substr(0, line_feed);
        // Tested before the append, so pending_ never grows beyond MAX_LINE_LENGTH, even for input
        // that has no line feeds at all.
        if (pending_.size() + piece.size() > MAX_LINE_LENGTH) {
            // line() has not counted this line yet, so it is counted here for the message to name
            // the right one.
            ++line_;
            return fail(0, "the line is longer than " + std::to_string(MAX_LINE_LENGTH) +
                               " bytes, longer than any plan's");
        }
        pending_.append(piece);
        if (line_feed == std::string_view::npos) {
            return true;
        }
        bytes.remove_prefix(line_feed + 1);
        // A string that was moved from has unspecified contents, so the clear() is what makes the
        // next line start empty.
        std::string text = std::move(pending_);
        pending_.clear();
        if (!line(text)) {
            return false;
        }
    }
    return true;
}

bool PlanReader::finish() {
    // The last line may lack its line feed; it is then still in pending_ and is handled like the
    // others.
    if (!pending_.empty()) {
        std::string text = std::move(pending_);
        pending_.clear();
        if (!line(text)) {
            return false;
        }
    }
    // decoded_ is reset as soon as a plan is complete, so a value here means that rows were begun
    // and broke off.
    if (decoded_) {
        const DecodedRows& rows = *decoded_;
        // The message points back to where the rows began, not to the end of the input.
        line_ = rows.line;
        return fail(1, std::string("the rows headed here end before the ") +
                           (rows.receiver ? "receiver" : "sender") + " row's " +
                           std::to_string(ROW_WORDS) + " words");
    }
    return true;
}

// Returns false each time so that callers can write `return fail(...)`. The place uses line_ as it
// stands, so line_ has to be right before the call.
bool PlanReader::fail(std::uint64_t column, std::string message) {
    problem_ = input_place(source_, line_, column) + ": " + std::move(message);
    return false;
}

bool PlanReader::line(std::string_view text) {
    // Blank and skipped lines count too, which keeps the numbers in step with the input.
    ++line_;
    // The mark may only stand at the very start of the input. Columns on this line count from
    // after it.
    if (line_ == 1 && text.starts_with(BYTE_ORDER_MARK)) {
        text.remove_prefix(BYTE_ORDER_MARK.size());
    }
    text = trimmed_end(text);
    const std::size_t first = skip_blanks(text, 0);
    // Blank lines are passed over everywhere, also between the words of rows, and leave the state
    // as it was.
    if (first == text.size()) {
        return true;
    }
    // Tested before the rows below, since a '#' line inside decode's text may be the receiver
    // row's heading.
    if (text[first] == '#') {
        return heading(text, first);
    }
    // While text rows are open, each line must be a word, even one that looks like a plan or an
    // object.
    if (decoded_ && !decoded_->json) {
        return decoded_word(text, first);
    }
    // Rows from JSON go on only with further objects, which json_object places or refuses.
    if (decoded_ && text[first] != '{') {
        return fail(first + 1,
                    "a line inside the rows of decode's JSON, which hold an object a "
                    "word");
    }
    if (first > 0 && after_answer_) {
        return true;  // a line of the explanation after a plan or refusal line
    }
    // An unindented line ends the explanation. plan_line and refusal_line set the flag again;
    // after a JSON object or bare rows it stays false, so an indented line there is read as input
    // of its own.
    after_answer_ = false;
    if (text[first] == '{') {
        return json_object(text, first);
    }
    // From here no rows are open, and the first token alone decides the form.
    const std::size_t end = token_end(text, first);
    const std::string_view head = text.substr(first, end - first);
    if (answer_tiles(head, true)) {
        return plan_line(text, first, end);
    }
    if (answer_tiles(head, false)) {
        return refusal_line(text, first, end);
    }
    if (head.starts_with(MALFORMED_KEY) && head.substr(MALFORMED_KEY.size()).starts_with('=')) {
        // The record is taken from the whole line, not from `head`, so blanks inside it are kept.
        return sink_.malformed_record(
            {line_, std::string(text.substr(first + MALFORMED_KEY.size() + 1))});
    }
    if (head.starts_with(SENDER_ROW_LABEL)) {
        return bare_rows(text, first);
    }
    return fail(first + 1, quoted(head) +
                               " begins no plan line ('0(0)->1(2) sender=[...] receiver=[...]'), "
                               "refusal ('0->0 error=...'), batch record ('malformed=...'), "
                               "bare rows ('sender=[...] receiver=[...]'), JSON object or "
                               "decoded row ('# sender row')");
}

// "# sender row of 0(0)->1(2)" or "# receiver row", as decode heads a row;
// any other comment is passed over.
bool PlanReader::heading(std::string_view text, std::size_t first) {
    const std::string_view comment = text.substr(skip_blanks(text, first + 1));
    std::optional<RowName> row;
    std::string_view rest;
    for (const RowName name : {RowName::Sender, RowName::Receiver}) {
        const std::string title = std::string(row_name(name)) + " row";
        if (comment == title || comment.starts_with(title + " of ")) {
            row = name;
            // The 4 is the length of " of ". In "sender row of 0(0)->1(2)" the title takes 10
            // bytes, so the tiles begin at 14. With the title alone, min stops at the end, where
            // substr gives an empty rest instead of throwing.
            rest = comment.substr(std::min(comment.size(), title.size() + 4));
        }
    }
    if (!row) {
        // Other comments are allowed between plans but not within one.
        if (decoded_) {
            return fail(first + 1,
                        "a comment inside the rows of decode's text, which "
                        "hold a word a line");
        }
        return true;
    }
    // `rest` is the tail of the line, so the lengths give its column: in "# sender row of
    // 0(0)->1(2)" that is 26 - 10 + 1 = 17.
    const std::size_t tiles_column = text.size() - rest.size() + 1;
    if (*row == RowName::Sender) {
        // decoded_ is emptied when a plan is whole, so if it is set here the rows before this
        // heading are unfinished.
        if (decoded_) {
            return fail(first + 1, "a sender row's heading where the " +
                                       std::string(decoded_->receiver ? "receiver" : "sender") +
                                       " row is not yet complete");
        }
        after_answer_ = false;
        DecodedRows rows;
        rows.line = line_;
        // Kept as written, for the receiver row's heading to be compared with.
        rows.tiles_text = std::string(rest);
        // The tiles are optional; a bare "# sender row" gives a plan without them.
        if (!rest.empty()) {
            const auto numbers = answer_tiles(rest, true);
            if (!numbers) {
                return fail(tiles_column,
                            quoted(rest) + " are not a plan's tiles, as '0(0)->1(2)'");
            }
            std::array<std::uint16_t, 4> values{};
            for (std::size_t i = 0; i < values.size(); ++i) {
                const auto value = parse_decimal((*numbers)[i], MAX_TILE_ARGUMENT);
                if (!value) {
                    return fail(tiles_column,
                                quoted((*numbers)[i]) + " is not a tile number, 0 to 65535");
                }
                values[i] = static_cast<std::uint16_t>(*value);
            }
            // The text alternates tile and physical tile, while NamedTiles takes the sender and
            // receiver first and their physical numbers after: 0(0)->1(2) becomes {0, 1, 0, 2}.
            rows.tiles = NamedTiles{values[0], values[2], values[1], values[3]};
        }
        decoded_ = std::move(rows);
        return true;
    }
    // All three must hold: rows are open, the receiver row has not begun, and the sender row has
    // its full number of words.
    if (!decoded_ || decoded_->receiver || decoded_->words != ROW_WORDS) {
        return fail(first + 1, "a receiver row's heading without a whole sender row before it");
    }
    // Compared as text, not as numbers, so both headings must be written alike. If the first named
    // no tiles, the second may not either.
    if (rest != decoded_->tiles_text) {
        return fail(first + 1,
                    "the receiver row's heading names other tiles than its sender "
                    "row's, at line " +
                        std::to_string(decoded_->line));
    }
    decoded_->receiver = true;
    // The count starts again for the second row, while the line and the tiles of the sender's
    // heading stay for the finished plan.
    decoded_->words = 0;
    return true;
}

// "41800003  opening": a word of decode's text, the rest of the line its
// decoding, which must be the word's.
bool PlanReader::decoded_word(std::string_view text, std::size_t first) {
    // line() calls this only while decoded_ is set, so it can be used without a test.
    DecodedRows& rows = *decoded_;
    // The sender row is full. This also keeps add_decoded_word from writing past the end of the
    // row.
    if (rows.words == ROW_WORDS) {
        return fail(first + 1, "a word after the sender row's " + std::to_string(ROW_WORDS) +
                                   " words, where its receiver row's heading must come");
    }
    const std::size_t end = token_end(text, first);
    const std::string_view token = text.substr(first, end - first);
    const auto word = parse_hex_word(token);
    if (!word) {
        return fail(first + 1, describe_hex_word_problem(token, false));
    }
    // The expected text is built from the word itself. The named variable has to stay, as
    // `meaning` is a view into it.
    const auto decoded = format_decoded_word(decode_word(*word));
    const std::string_view meaning = decoded.view().substr(WORD_TEXT_LENGTH + 2);
    // The number of blanks between the word and its decoding is free, but the decoding itself must
    // match exactly.
    const std::size_t rest = skip_blanks(text, end);
    if (text.substr(rest) != meaning) {
        return fail(rest + 1, quoted(text.substr(rest)) + " is not the decoding of " +
                                  std::string(token) + ", which is " + quoted(meaning));
    }
    return add_decoded_word(*word);
}

// The next word of decode's rows; the plan once both are whole.
bool PlanReader::add_decoded_word(std::uint32_t word) {
    DecodedRows& rows = *decoded_;
    Row& row = rows.receiver ? rows.plan.receiver : rows.plan.sender;
    // The count must be below ROW_WORDS here. decoded_word tests that itself, and json_word only
    // accepts an index equal to the count, which is at most ROW_WORDS - 1.
    row[rows.words++] = word;
    // A full sender row returns here as well: the plan waits for the receiver's last word.
    if (!rows.receiver || rows.words != ROW_WORDS) {
        return true;
    }
    // The rows are copied out before the reset, because `rows` refers into decoded_ and is dead
    // after it. Resetting before the sink is called leaves the reader ready for the next plan,
    // whatever the sink answers.
    const PlanRead plan{.line = rows.line, .tiles = rows.tiles, .count = {}, .plan = rows.plan};
    decoded_.reset();
    return sink_.plan(plan);
}

bool PlanReader::plan_line(std::string_view text, std::size_t first, std::size_t end) {
    // Used without a test because line() has just matched the same token with the same form.
    const auto numbers = *answer_tiles(text.substr(first, end - first), true);
    const auto tiles = tile_values<4>(numbers);
    if (!tiles) {
        // The faulty number is a view into `text`, so the distance between the two pointers is its
        // offset in the line.
        return fail(static_cast<std::uint64_t>(tiles.error().data() - text.data()) + 1,
                    quoted(tiles.error()) + " is not a tile number, 0 to 65535");
    }
    const std::array<std::uint16_t, 4>& values = *tiles;
    PlanRead plan{.line = line_,
                  .tiles = NamedTiles{values[0], values[2], values[1], values[3]},
                  .count = {},
                  .plan = {}};
    if (!rows(text, skip_blanks(text, end), plan.plan)) {
        return false;
    }
    // Set only once the whole line has been read, so that the indented explanation after it is
    // skipped.
    after_answer_ = true;
    return sink_.plan(plan);
}

bool PlanReader::refusal_line(std::string_view text, std::size_t first, std::size_t end) {
    const auto numbers = *answer_tiles(text.substr(first, end - first), false);
    const auto tiles = tile_values<2>(numbers);
    if (!tiles) {
        return fail(static_cast<std::uint64_t>(tiles.error().data() - text.data()) + 1,
                    quoted(tiles.error()) + " is not a tile number, 0 to 65535");
    }
    const std::array<std::uint16_t, 2>& values = *tiles;
    const std::size_t at = skip_blanks(text, end);
    const std::string label = std::string(ERROR_KEY) + '=';
    // The second test refuses a label with nothing after it. The line's end is already trimmed, so
    // "error=" followed by blanks fails too.
    if (!text.substr(at).starts_with(label) || at + label.size() == text.size()) {
        return fail(at + 1, "a refusal line gives its error after its tiles: '" +
                                std::string(text.substr(first, end - first)) + ' ' + label +
                                "...'");
    }
    after_answer_ = true;
    // The rendering is the rest of the line, whole: a rendering may hold
    // blanks and separators ("PlanOffsetRange { cycles: 70, maximum: 64 }").
    return sink_.refusal({.line = line_,
                          .tiles = {values[0], values[1], {}, {}},
                          .count = {},
                          .rendering = std::string(text.substr(at + label.size()))});
}

// Rows without a head name no tiles, so those stay empty. after_answer_ is not set, as no
// explanation is skipped after this form.
bool PlanReader::bare_rows(std::string_view text, std::size_t first) {
    PlanRead plan{.line = line_, .tiles = {}, .count = {}, .plan = {}};
    return rows(text, first, plan.plan) && sink_.plan(plan);
}

// "sender=[w, ...] receiver=[w, ...]" from `at` to the end of the line.
bool PlanReader::rows(std::string_view text, std::size_t at, Plan& plan) {
    for (const RowName name : {RowName::Sender, RowName::Receiver}) {
        const std::string_view label = name == RowName::Sender ? SENDER_ROW_LABEL
                                                               : RECEIVER_ROW_LABEL;
        at = skip_blanks(text, at);
        // The label and the '[' must touch; blanks are allowed before the label, but not between
        // the two.
        if (!text.substr(at).starts_with(label) ||
            !text.substr(at + label.size()).starts_with('[')) {
            return fail(at + 1, "expected the " + std::string(row_name(name)) + " row here, '" +
                                    std::string(label) + "[...]'");
        }
        at += label.size() + 1;
        Row& row = name == RowName::Sender ? plan.sender : plan.receiver;
        // The loop has no limit of its own: it ends at ']' or through a failure, and `i` counts
        // the words read so far.
        for (std::size_t i = 0;; ++i) {
            at = skip_blanks(text, at);
            std::size_t end = at;
            while (end < text.size() && text[end] != ',' && text[end] != ']' &&
                   !is_blank(text[end])) {
                ++end;
            }
            const std::string_view token = text.substr(at, end - at);
            // Catches an empty row, two commas in a row, a comma before ']' and a line that ends
            // where a word should be.
            if (token.empty()) {
                return fail(at + 1,
                            "expected a word of the " + std::string(row_name(name)) + " row here");
            }
            const auto word = parse_hex_word(token);
            if (!word) {
                return fail(at + 1, describe_hex_word_problem(token, false));
            }
            // Must come before the write to row[i], which would otherwise go past the end of the
            // row.
            if (i == ROW_WORDS) {
                return fail(at + 1, "a " + std::string(row_name(name)) + " row holds " +
                                        std::to_string(ROW_WORDS) + " words, and this is a " +
                                        std::to_string(ROW_WORDS + 1) + "th");
            }
            row[i] = *word;
            at = skip_blanks(text, end);
            if (at < text.size() && text[at] == ',') {
                ++at;
                continue;
            }
            if (at < text.size() && text[at] == ']') {
                // `i` is the index of the last word, so i + 1 is how many there were: a ']' after
                // the third word finds i at 2 and reports 3.
                if (i + 1 != ROW_WORDS) {
                    return fail(at + 1, "the " + std::string(row_name(name)) + " row ends after " +
                                            plural(i + 1, "word", "words") + "; a row holds " +
                                            std::to_string(ROW_WORDS));
                }
                ++at;
                break;
            }
            return fail(at + 1,
                        "expected ',' or ']' in the " + std::string(row_name(name)) + " row here");
        }
    }
    at = skip_blanks(text, at);
    // Nothing may follow the second row.
    if (at != text.size()) {
        return fail(at + 1, "text after the receiver row: " + quoted(text.substr(at)));
    }
    return true;
}

// An object of decode's JSON: a word at its place in its row, which must
// be the next place of the rows being read (the sender's word 0 begins
// them), with the format it decodes as.
bool PlanReader::json_word(const PlanJsonObject& object, const PlanJsonValue& word,
                           const std::optional<NamedTiles>& tiles) {
    const PlanJsonValue* row = object.member(ROW_KEY);
    const PlanJsonValue* index = object.member(INDEX_KEY);
    if (row == nullptr || index == nullptr) {
        return fail(word.column, "a word without its \"row\" and \"index\" is no plan's");
    }
    // A row given as anything but a string names no row and is refused below, with the index.
    const auto named = row->kind == PlanJsonValue::Kind::String ? row_named(row->text)
                                                                : std::nullopt;
    const auto at = parse_decimal(index->text, ROW_WORDS - 1);
    // The index must be a bare number: "3" in quotes is refused, although its digits would parse.
    if (!named || index->kind != PlanJsonValue::Kind::Bare || !at) {
        return fail(row->column,
                    "a word's \"row\" is \"sender\" or \"receiver\", with its "
                    "\"index\" there, 0 to " +
                        std::to_string(ROW_WORDS - 1));
    }
    // A plain value from here: GCC 12 at -O1 takes the optional's flag, read
    // after the check above, for one that may be uninitialised.
    const RowName name = *named;
    const auto value = word_value(word);
    // word_value has already recorded the problem.
    if (!value) {
        return false;
    }
    // The format is optional, but when given it must agree with what the word decodes to, so an
    // edited word or format does not pass unnoticed.
    if (const PlanJsonValue* format = object.member("format");
        format != nullptr && format->text != format_name(decode_word(*value).format)) {
        return fail(format->column, quoted(format->text) + " is not the format of " +
                                        std::string(format_word(*value).view()) + ", which is " +
                                        quoted(format_name(decode_word(*value).format)));
    }
    // Word 0 of a sender row opens a new plan. Its object supplies the line and the tiles for the
    // whole plan.
    if (!decoded_ && name == RowName::Sender && *at == 0) {
        DecodedRows rows;
        rows.line = line_;
        rows.tiles = tiles;
        rows.json = true;
        // Word 0 of the receiver row, once the sender row is full, switches to the second row; at
        // any other moment the state stays as it is and the check below refuses the word.
        decoded_ = std::move(rows);
    } else if (decoded_ && decoded_->json && !decoded_->receiver && decoded_->words == ROW_WORDS &&
               name == RowName::Receiver && *at == 0) {
        decoded_->receiver = true;
        decoded_->words = 0;
    }
    // Made after the two transitions, so that first words pass through the same test. With sender
    // words 0 to 4 read, only sender word 5 fits: a repeated 4 or a skipped-to 6 is refused.
    const bool in_place = decoded_ && decoded_->json &&
                          (name == RowName::Receiver) == decoded_->receiver &&
                          *at == decoded_->words;
    if (!in_place) {
        return fail(row->column,
                    decoded_ ? "the " + std::string(row_name(name)) + " row's word " +
                                   std::to_string(*at) + " where the " +
                                   std::string(decoded_->receiver ? "receiver" : "sender") +
                                   " row's word " + std::to_string(decoded_->words) + " must come"
                             : std::string("a word of a row before the sender row's word 0, "
                                           "where a plan's rows begin"));
    }
    return add_decoded_word(*value);
}

// A word of a JSON row: a hexadecimal string or a decimal number.
std::optional<std::uint32_t> PlanReader::word_value(const PlanJsonValue& element) {
    // The kind of the value decides its base: "10" in quotes is 16, while a bare 10 is ten.
    if (element.kind == PlanJsonValue::Kind::String) {
        const auto word = parse_hex_word(element.text);
        if (!word) {
            static_cast<void>(fail(element.column, describe_hex_word_problem(element.text, false)));
            return std::nullopt;
        }
        return *word;
    }
    if (element.kind == PlanJsonValue::Kind::Bare) {
        // The limit is the largest 32-bit value, so the cast below loses nothing.
        const auto word = parse_decimal(element.text, 0xFFFFFFFF);
        if (!word) {
            static_cast<void>(
                fail(element.column, quoted(element.text) +
                                         " is not a word: a number in a JSON row is the word's "
                                         "value in decimal, 0 to 4294967295"));
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(*word);
    }
    // Arrays and nested values end here. The message is stored in problem_, and the empty result
    // tells the caller to stop.
    static_cast<void>(
        fail(element.column, "a row holds words, and a nested array or object is none"));
    return std::nullopt;
}

bool PlanReader::json_object(std::string_view text, std::size_t first) {
    PlanJsonObject object(text);
    if (!object.read(first)) {
        // The object knows only its column and message; fail adds the source and the line.
        return fail(object.column(), object.problem());
    }
    // An absent key is no error and leaves `into` empty; a key that is there with a bad value is
    // one. `maximum` must fit the type inside the optional, since the cast narrows to it.
    const auto number = [&](std::string_view key, std::uint64_t maximum, auto& into) -> bool {
        const PlanJsonValue* value = object.member(key);
        if (value == nullptr) {
            return true;
        }
        const auto parsed = parse_decimal(value->text, maximum);
        // The kind is tested as well, so a number in quotes is refused.
        if (value->kind != PlanJsonValue::Kind::Bare || !parsed) {
            return fail(value->column,
                        quoted(key) + " is a decimal number from 0 to " + std::to_string(maximum));
        }
        into = static_cast<std::remove_reference_t<decltype(*into)>>(*parsed);
        return true;
    };
    std::optional<std::uint16_t> sender;
    std::optional<std::uint16_t> receiver;
    std::optional<std::uint16_t> sender_physical;
    std::optional<std::uint16_t> receiver_physical;
    std::optional<std::uint32_t> count;
    // The || chain stops at the first bad member, whose message is the one reported.
    if (!number(TILE_KEYS[0], MAX_TILE_ARGUMENT, sender) ||
        !number(TILE_KEYS[1], MAX_TILE_ARGUMENT, sender_physical) ||
        !number(TILE_KEYS[2], MAX_TILE_ARGUMENT, receiver) ||
        !number(TILE_KEYS[3], MAX_TILE_ARGUMENT, receiver_physical) ||
        !number("count", MAX_COUNT_ARGUMENT, count)) {
        return false;
    }
    // Treats a member that is not a string as absent, so an object with "error": null can still be
    // read as a plan.
    const auto string = [&](std::string_view key) -> const PlanJsonValue* {
        const PlanJsonValue* value = object.member(key);
        return value != nullptr && value->kind == PlanJsonValue::Kind::String ? value : nullptr;
    };
    std::optional<NamedTiles> tiles;
    // The physical numbers are optional and carried along as they are, but without both a sender
    // and a receiver there are no tiles.
    if (sender && receiver) {
        tiles = NamedTiles{*sender, *receiver, sender_physical, receiver_physical};
    }
    // Looked at before the check on open rows, because word objects are what continues those rows.
    if (const PlanJsonValue* word = object.member("word")) {
        return json_word(object, *word, tiles);
    }
    if (decoded_) {
        return fail(first + 1, "an object inside the rows of decode's JSON, where the " +
                                   std::string(decoded_->receiver ? "receiver" : "sender") +
                                   " row's next word must come");
    }
    // Comes before the error, so an object that has both is handed over as a malformed record.
    if (const PlanJsonValue* malformed = string(MALFORMED_KEY)) {
        return sink_.malformed_record({line_, malformed->text});
    }
    if (const PlanJsonValue* error = string(ERROR_KEY)) {
        // A refusal has to say which tiles it is about, whereas a plan may come without them.
        if (!tiles) {
            return fail(first + 1, "a refusal's object names its tiles: \"" +
                                       std::string(TILE_KEYS[0]) + "\" and \"" +
                                       std::string(TILE_KEYS[2]) + "\"");
        }
        return sink_.refusal(
            {.line = line_, .tiles = *tiles, .count = count, .rendering = error->text});
    }
    PlanRead plan{.line = line_, .tiles = tiles, .count = count, .plan = {}};
    std::size_t rows_given = 0;
    for (const RowName name : {RowName::Sender, RowName::Receiver}) {
        const PlanJsonValue* row = object.member(row_name(name));
        if (row == nullptr) {
            // A missing row is only counted here; the tests after the loop tell a plan with one
            // row from an object with none.
            continue;
        }
        ++rows_given;
        // The exact length is checked first, which keeps elements[i] below within range.
        if (row->kind != PlanJsonValue::Kind::Array || row->elements.size() != ROW_WORDS) {
            return fail(row->column, quoted(row_name(name)) + " is a row: an array of " +
                                         std::to_string(ROW_WORDS) + " words");
        }
        Row& words = name == RowName::Sender ? plan.plan.sender : plan.plan.receiver;
        for (std::size_t i = 0; i < ROW_WORDS; ++i) {
            const auto word = word_value(row->elements[i]);
            if (!word) {
                return false;
            }
            words[i] = *word;
        }
    }
    if (rows_given == 2) {
        return sink_.plan(plan);
    }
    // One row alone gets its own message, since such an object was evidently meant as a plan.
    if (rows_given == 1) {
        return fail(first + 1,
                    "the JSON object gives one row of a plan: a plan has a "
                    "\"sender\" and a \"receiver\" row");
    }
    return fail(first + 1,
                "the JSON object is no plan (\"sender\" and \"receiver\" rows), "
                "refusal (\"error\") or batch record (\"malformed\")");
}

}  // namespace zarn_exchange::tool
