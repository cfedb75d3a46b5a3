// The words of one JSON object of the tool's output, read a byte at a time in
// constant memory: the elements of a plan's "sender" and "receiver" arrays,
// or the "word" of an object of decode's own JSON, with its "row", "index"
// and tiles. An object with "error" or "malformed" is an answer that gives no
// word; every other member (the request, the timing, an explanation's decoded
// rows, a word's fields) is passed over. An object that gives nothing of
// these is refused, so that no input is dropped unseen.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "read/batch_reader.hpp"
#include "read/tokenizer.hpp"
#include "read/word_place.hpp"
#include "text/escape.hpp"

namespace zarn_exchange::tool {

// How a word is written: a JSON string or bare token in hexadecimal, or a
// JSON number in decimal (as json.dumps(list(plan.sender)) writes a row).
enum class WordBase : std::uint8_t { Hex, Decimal };

class PlanObjectReader {
public:
    // The object's '{' is the next byte fed, at `column` of `line`.
    void start(std::uint64_t line, std::uint64_t column) noexcept {
        *this = PlanObjectReader();
        active_ = true;
        line_ = line;
        column_ = column - 1;
        object_column_ = column;
    }
    [[nodiscard]] bool active() const noexcept { return active_; }

    // Feeds bytes of the object's line, without its line feed. The handler's
    // `row(RowName, const std::optional<PlanTiles>&)` is called as a row's
    // array opens, `word_token(const Token&, WordBase)` with each of its
    // elements and `end_row()` as it closes; any returns false to stop. A
    // fault of the object itself stops it with a problem().
    template <typename Handler>
    bool feed(std::string_view bytes, Handler& handler) {
        for (const char c : bytes) {
            ++column_;
            if (!step(c, handler)) {
                return false;
            }
        }
        return true;
    }

    // The object's line has ended: its "word", if it has one, goes to the
    // handler's `object_word(const Token&, WordBase, const WordPlace&)`.
    // False, with a message, when the object has not ended or gives nothing.
    template <typename Handler>
    bool finish(Handler& handler) {
        active_ = false;
        if (depth_ != 0) {
            return fail("the JSON object is not closed on its line");
        }
        if (word_) {
            const auto place = word_place();
            if (!place) {
                return false;
            }
            return handler.object_word(word_->token(line_), word_->base, *place);
        }
        if (!has_row_ && !answered_) {
            column_ = object_column_;
            return fail(
                "the JSON object gives no word: it has no \"sender\" or \"receiver\" row and no "
                "\"word\", and is no refusal (\"error\")");
        }
        return true;
    }

    // What is wrong with the object, once feed() or finish() said so.
    [[nodiscard]] const std::string& problem() const noexcept { return problem_; }

    // Where the reader is: the line and column of the last byte fed, or of
    // what the problem is about.
    [[nodiscard]] std::uint64_t line() const noexcept { return line_; }
    [[nodiscard]] std::uint64_t column() const noexcept { return column_; }

private:
    static constexpr std::size_t KEPT = Tokenizer::MAX_TOKEN_LENGTH;

    // A string or bare value, its first KEPT bytes kept.
    struct Kept {
        std::array<char, KEPT> bytes{};
        std::size_t length = 0;
        std::uint64_t column = 0;
        WordBase base = WordBase::Hex;

        void add(char c) noexcept {
            if (length < KEPT) {
                bytes[length] = c;
            }
            ++length;
        }
        [[nodiscard]] std::string_view view() const noexcept {
            return {bytes.data(), std::min(length, KEPT)};
        }
        [[nodiscard]] Token token(std::uint64_t line) const noexcept {
            return Token{.text = view(), .cut = length > KEPT, .line = line, .column = column};
        }
    };

    bool fail(std::string message) {
        problem_ = std::move(message);
        return false;
    }

    [[nodiscard]] bool in_row() const noexcept { return row_ && depth_ == 2; }

    template <typename Handler>
    bool step(char c, Handler& handler) {
        if (depth_ == 0) {
            if (c == '{' && !closed_) {
                depth_ = 1;
                return true;
            }
            if (is_blank(c)) {
                return true;
            }
            if (closed_) {
                return fail("text after the JSON object: " + quoted(std::string_view(&c, 1)));
            }
            return fail("a JSON object opens with '{'");
        }
        if (in_string_) {
            return string_byte(c, handler);
        }
        if (is_blank(c)) {
            return true;
        }
        if (awaiting_value_) {
            awaiting_value_ = false;
            if (depth_ == 1 && row_named(key_.view()) && c != '[') {
                return fail(quoted(key_.view()) + " is a row: an array of words");
            }
        }
        switch (c) {
        case '"':
            in_string_ = true;
            string_ = Kept{.column = column_ + 1};
            return true;
        case ':':
            if (depth_ == 1) {
                key_ = string_;
                key_set_since_comma_ = true;
                awaiting_value_ = true;
                answered_ = answered_ || key_.view() == "error" || key_.view() == MALFORMED_KEY;
            }
            return true;
        case '{':
        case '[':
            if (in_row()) {
                return fail("a row holds words, and a nested array or object is none");
            }
            ++depth_;
            if (depth_ == 2 && c == '[') {
                if (const auto row = row_named(key_.view())) {
                    row_ = row;
                    has_row_ = true;
                    return handler.row(*row, tiles());
                }
            }
            return true;
        case '}':
        case ']': {
            if (!end_value(handler)) {
                return false;
            }
            const bool row_ends = in_row();
            --depth_;
            closed_ = depth_ == 0;
            if (row_ends) {
                row_.reset();
                return handler.end_row();
            }
            return true;
        }
        case ',': return end_value(handler);
        default:
            if (depth_ == 1 || in_row()) {
                if (value_.length == 0) {
                    value_.column = column_;
                    value_.base = WordBase::Decimal;
                }
                value_.add(c);
            }
            return true;
        }
    }

    static constexpr bool is_blank(char c) noexcept {
        return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
    }

    // A byte of a string: its escapes read as JSON defines them.
    template <typename Handler>
    bool string_byte(char c, Handler& handler) {
        if (unicode_digits_ != 0) {
            const auto digit = parse_hex_word(std::string_view(&c, 1));
            if (!digit) {
                return fail(quoted(std::string_view(&c, 1)) +
                            " is not a hexadecimal digit of a \\u escape");
            }
            code_unit_ = (code_unit_ << 4) | *digit;
            if (--unicode_digits_ == 0) {
                add_code_unit();
            }
            return true;
        }
        if (escaped_) {
            escaped_ = false;
            constexpr std::string_view ESCAPES = "\"\\/bfnrt";
            constexpr std::string_view MEANINGS = "\"\\/\b\f\n\r\t";
            if (c == 'u') {
                unicode_digits_ = 4;
                code_unit_ = 0;
                return true;
            }
            const std::size_t at = ESCAPES.find(c);
            if (at == std::string_view::npos) {
                return fail(quoted(std::string_view(&c, 1)) +
                            " after a backslash is not a JSON escape (\\\" \\\\ \\/ \\b \\f \\n "
                            "\\r \\t \\uXXXX)");
            }
            add_code_point_pending();
            string_.add(MEANINGS[at]);
            return true;
        }
        if (c == '\\') {
            escaped_ = true;
            return true;
        }
        add_code_point_pending();
        if (c == '"') {
            in_string_ = false;
            return end_string(handler);
        }
        string_.add(c);
        return true;
    }

    // A \uXXXX escape: a code point in UTF-8, a surrogate pair as one, and a
    // lone surrogate as U+FFFD.
    void add_code_unit() {
        constexpr std::uint32_t REPLACEMENT = 0xFFFD;
        if (code_unit_ >= 0xDC00 && code_unit_ <= 0xDFFF && high_surrogate_ != 0) {
            add_utf8(0x10000 + ((high_surrogate_ - 0xD800) << 10) + (code_unit_ - 0xDC00));
            high_surrogate_ = 0;
            return;
        }
        add_code_point_pending();
        if (code_unit_ >= 0xD800 && code_unit_ <= 0xDBFF) {
            high_surrogate_ = code_unit_;
        } else {
            add_utf8(code_unit_ >= 0xDC00 && code_unit_ <= 0xDFFF ? REPLACEMENT : code_unit_);
        }
    }
    // A high surrogate that no low one followed.
    void add_code_point_pending() {
        if (high_surrogate_ != 0) {
            high_surrogate_ = 0;
            add_utf8(0xFFFD);
        }
    }
    void add_utf8(std::uint32_t code) {
        const auto byte = [](std::uint32_t bits) { return static_cast<char>(bits); };
        if (code < 0x80) {
            string_.add(byte(code));
        } else if (code < 0x800) {
            string_.add(byte(0xC0 | (code >> 6)));
            string_.add(byte(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            string_.add(byte(0xE0 | (code >> 12)));
            string_.add(byte(0x80 | ((code >> 6) & 0x3F)));
            string_.add(byte(0x80 | (code & 0x3F)));
        } else {
            string_.add(byte(0xF0 | (code >> 18)));
            string_.add(byte(0x80 | ((code >> 12) & 0x3F)));
            string_.add(byte(0x80 | ((code >> 6) & 0x3F)));
            string_.add(byte(0x80 | (code & 0x3F)));
        }
    }

    // A string ends: a word when it is an element of a row, or the value of
    // a member that places the object's word.
    template <typename Handler>
    bool end_string(Handler& handler) {
        if (in_row()) {
            return handler.word_token(string_.token(line_), WordBase::Hex);
        }
        if (depth_ == 1 && !awaiting_key()) {
            if (key_.view() == "word") {
                word_ = string_;
            } else if (key_.view() == ROW_KEY) {
                place_row_ = string_;
            }
        }
        return true;
    }

    // At the object's top, a string before ':' is a key: the last ':' came
    // before the last ',' or none came.
    [[nodiscard]] bool awaiting_key() const noexcept { return !key_set_since_comma_; }

    // A bare value ends (a number, true, false or null): a decimal word in a
    // row, or the value of a member of the object.
    template <typename Handler>
    bool end_value(Handler& handler) {
        const Kept value = value_;
        value_ = Kept{};
        if (depth_ == 1) {
            key_set_since_comma_ = false;
        }
        if (value.length == 0) {
            return true;
        }
        if (in_row()) {
            return handler.word_token(value.token(line_), WordBase::Decimal);
        }
        if (depth_ != 1) {
            return true;
        }
        for (std::size_t i = 0; i < TILE_KEYS.size(); ++i) {
            if (key_.view() == TILE_KEYS[i] && value.length <= KEPT) {
                tile_numbers_[i] = std::string(value.view());
            }
        }
        if (key_.view() == "word") {
            word_ = value;
        } else if (key_.view() == INDEX_KEY) {
            place_index_ = value;
        }
        return true;
    }

    // The plan's tiles, when the object has given all four as numbers.
    [[nodiscard]] std::optional<PlanTiles> tiles() const {
        PlanTiles tiles;
        for (std::size_t i = 0; i < TILE_KEYS.size(); ++i) {
            if (!tile_numbers_[i]) {
                return std::nullopt;
            }
            tiles.numbers[i] = *tile_numbers_[i];
        }
        if (!tiles.values()) {
            return std::nullopt;
        }
        return tiles;
    }

    // The place of a word object: in a row when it has "row" and "index".
    std::optional<WordPlace> word_place() {
        WordPlace place;
        place.tiles = tiles();
        if (!place_row_ && !place_index_) {
            return place;
        }
        const auto row = place_row_ ? row_named(place_row_->view()) : std::nullopt;
        const auto index = place_index_ && place_index_->length <= KEPT
                               ? parse_decimal(place_index_->view(), ROW_WORDS - 1)
                               : std::unexpected(NumberProblem::NotDecimal);
        if (!row || !index) {
            column_ = object_column_;
            static_cast<void>(
                fail("a word's \"row\" is \"sender\" or \"receiver\", with its "
                     "\"index\" there, 0 to " +
                     std::to_string(ROW_WORDS - 1)));
            return std::nullopt;
        }
        place.row = row;
        place.index = static_cast<std::size_t>(*index);
        return place;
    }

    std::string problem_;
    bool active_ = false;
    bool closed_ = false;  // the object has ended; only blanks may follow
    std::uint64_t line_ = 0;
    std::uint64_t column_ = 0;
    std::uint64_t object_column_ = 0;  // of its '{'
    std::uint32_t depth_ = 0;
    bool in_string_ = false;
    bool escaped_ = false;
    std::uint32_t unicode_digits_ = 0;  // of a \u escape, still to come
    std::uint32_t code_unit_ = 0;
    std::uint32_t high_surrogate_ = 0;  // of a pair, waiting for its low half
    Kept string_;                        // the string being read, or the last one
    Kept key_;                           // the member whose value is being read, at the top
    bool key_set_since_comma_ = false;
    bool awaiting_value_ = false;  // a member's ':' was read, not yet its value
    Kept value_;                   // a bare value being read
    std::optional<RowName> row_;   // inside the "sender" or "receiver" array
    bool has_row_ = false;
    bool answered_ = false;  // a refusal or a malformed request: no word to give
    std::optional<Kept> word_;
    std::optional<Kept> place_row_;
    std::optional<Kept> place_index_;
    std::array<std::optional<std::string>, 4> tile_numbers_;
};

}  // namespace zarn_exchange::tool
