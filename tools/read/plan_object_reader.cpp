/*
 * Turns the bytes of one JSON object into handler calls with a small state machine. feed passes
 * each byte to step, which tracks nesting in depth_ and sends string bytes to string_byte;
 * end_string and end_value then hand over row elements at once, but only store a "word" and the
 * members that place it. finish joins those stored members and has to come after the last byte,
 * since they may stand in any order. A call that returns false ends the reading: either fail has
 * set the problem or the handler has stopped it.
 */
#include "read/plan_object_reader.hpp"

#include <string>
#include <utility>

#include "read/batch_reader.hpp"
#include "read/numbers.hpp"
#include "text/escape.hpp"

namespace zarn_exchange::tool {
namespace {

constexpr bool is_blank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

}  // namespace

bool PlanObjectReader::feed(std::string_view bytes, PlanObjectHandler& handler) {
    for (const char c : bytes) {
        // start leaves column_ one before the '{', so counting first gives step the column of the
        // byte it is handed.
        ++column_;
        if (!step(c, handler)) {
            return false;
        }
    }
    return true;
}

bool PlanObjectReader::finish(PlanObjectHandler& handler) {
    // Cleared before the checks, so the reader counts as inactive even when finish fails.
    active_ = false;
    if (depth_ != 0) {
        return fail("the JSON object is not closed on its line");
    }
    // The word waits until here because "row", "index" or the tiles may follow it in the object.
    if (word_) {
        const auto place = word_place();
        if (!place) {
            return false;
        }
        return handler.object_word(word_->token(line_), word_->base, *place);
    }
    if (!has_row_ && !answered_) {
        // A fault of the whole object points back at its '{', not at the last byte read.
        column_ = object_column_;
        return fail(
            "the JSON object gives no word: it has no \"sender\" or \"receiver\" row and no "
            "\"word\", and is no refusal (\"error\")");
    }
    return true;
}

bool PlanObjectReader::fail(std::string message) {
    problem_ = std::move(message);
    return false;
}

bool PlanObjectReader::step(char c, PlanObjectHandler& handler) {
    if (depth_ == 0) {
        // closed_ keeps a second '{' on the line from opening another object; it falls through to
        // the error below.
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
    // This is the first byte after a ':' that is no blank. A row key must be followed by '[', so
    // "sender": 5 stops here instead of being passed over.
    if (awaiting_value_) {
        awaiting_value_ = false;
        if (depth_ == 1 && row_named(key_.view()) && c != '[') {
            return fail(quoted(key_.view()) + " is a row: an array of words");
        }
    }
    switch (c) {
    case '"':
        in_string_ = true;
        // The column is that of the first byte inside the quotes.
        string_ = Kept{.column = column_ + 1};
        return true;
    case ':':
        // A ':' in a nested object sets no key, so an inner "word" is not taken for the object's
        // own.
        if (depth_ == 1) {
            key_ = string_;
            key_set_since_comma_ = true;
            awaiting_value_ = true;
            answered_ = answered_ || key_.view() == ERROR_KEY || key_.view() == MALFORMED_KEY;
        }
        return true;
    case '{':
    case '[':
        if (in_row()) {
            return fail("a row holds words, and a nested array or object is none");
        }
        ++depth_;
        // Only an array directly under a row key is a row. It gets the tiles known so far: tile
        // members that come after the array are not in them.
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
        // A last value has no comma after it, so the bracket ends it. This must happen while
        // depth_ and row_ still say where the value stood: in [1, 2] the 2 is handed over here.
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
            // The first byte of a bare value. Kept starts out as hexadecimal, so the decimal base
            // has to be set here.
            if (value_.length == 0) {
                value_.column = column_;
                value_.base = WordBase::Decimal;
            }
            value_.add(c);
        }
        return true;
    }
}


// A byte of a string: its escapes read as JSON defines them.
bool PlanObjectReader::string_byte(char c, PlanObjectHandler& handler) {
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
        // The two tables run in parallel: 'n' is at index 5 of ESCAPES, and index 5 of MEANINGS is
        // the line feed.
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
        // A waiting high surrogate is written first, so that its replacement stays ahead of this
        // character.
        add_code_point_pending();
        string_.add(MEANINGS[at]);
        return true;
    }
    // A pending surrogate is left alone here, as this backslash may begin its low half.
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
void PlanObjectReader::add_code_unit() {
    constexpr std::uint32_t REPLACEMENT = 0xFFFD;
    if (code_unit_ >= 0xDC00 && code_unit_ <= 0xDFFF && high_surrogate_ != 0) {
        // D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        add_utf8(0x10000 + ((high_surrogate_ - 0xD800) << 10) + (code_unit_ - 0xDC00));
        high_surrogate_ = 0;
        return;
    }
    // No pair was formed, so an earlier high surrogate is replaced before this unit is dealt with.
    // Of two high ones in a row, the second goes on waiting.
    add_code_point_pending();
    if (code_unit_ >= 0xD800 && code_unit_ <= 0xDBFF) {
        high_surrogate_ = code_unit_;
    } else {
        add_utf8(code_unit_ >= 0xDC00 && code_unit_ <= 0xDFFF ? REPLACEMENT : code_unit_);
    }
}
// A high surrogate that no low one followed.
void PlanObjectReader::add_code_point_pending() {
    if (high_surrogate_ != 0) {
        high_surrogate_ = 0;
        add_utf8(0xFFFD);
    }
}
// Picks one to four bytes by the size of the code: U+00E9 becomes C3 A9, through 0xC0 | 3 and 0x80
// | 0x29.
void PlanObjectReader::add_utf8(std::uint32_t code) {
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
bool PlanObjectReader::end_string(PlanObjectHandler& handler) {
    if (in_row()) {
        return handler.word_token(string_.token(line_), WordBase::Hex);
    }
    // Keys end here too, and are left in string_ for the ':' to copy into key_.
    if (depth_ == 1 && !awaiting_key()) {
        if (key_.view() == "word") {
            word_ = string_;
        } else if (key_.view() == ROW_KEY) {
            place_row_ = string_;
        }
    }
    return true;
}


// A bare value ends (a number, true, false or null): a decimal word in a
// row, or the value of a member of the object.
bool PlanObjectReader::end_value(PlanObjectHandler& handler) {
    // Copied and cleared first, so that each exit below leaves the next value a fresh start.
    const Kept value = value_;
    value_ = Kept{};
    if (depth_ == 1) {
        key_set_since_comma_ = false;
    }
    // Nothing was collected when a string, a nested value or an empty array came before the
    // separator.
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
        // A number longer than KEPT was cut, and its kept digits would give another value, so the
        // tile stays unset.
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
std::optional<PlanTiles> PlanObjectReader::tiles() const {
    PlanTiles tiles;
    for (std::size_t i = 0; i < TILE_KEYS.size(); ++i) {
        if (!tile_numbers_[i]) {
            return std::nullopt;
        }
        tiles.numbers[i] = *tile_numbers_[i];
    }
    // Numbers that values() turns down count as absent tiles and raise no error here.
    if (!tiles.values()) {
        return std::nullopt;
    }
    return tiles;
}

// The place of a word object: in a row when it has "row" and "index".
std::optional<WordPlace> PlanObjectReader::word_place() {
    WordPlace place;
    place.tiles = tiles();
    // With neither member the word stands without a place, which is allowed. With just one of
    // them, the check below refuses it.
    if (!place_row_ && !place_index_) {
        return place;
    }
    const auto row = place_row_ ? row_named(place_row_->view()) : std::nullopt;
    // The length is tested first, since the kept part of a cut index is not the number that was
    // written.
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

}  // namespace zarn_exchange::tool
