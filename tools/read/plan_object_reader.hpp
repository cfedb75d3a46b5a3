// The words of one JSON object of the tool's output, read a byte at a time in
// constant memory: the elements of a plan's "sender" and "receiver" arrays,
// or the "word" of an object of decode's own JSON, with its "row", "index"
// and tiles. An object with "error" or "malformed" is an answer that gives no
// word; every other member (the request, the timing, an explanation's decoded
// rows, a word's fields) is passed over. An object that gives nothing of
// these is refused, so that no input is dropped unseen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "read/tokenizer.hpp"
#include "read/word_place.hpp"

namespace zarn_exchange::tool {

// How a word is written: a JSON string or bare token in hexadecimal, or a
// JSON number in decimal (as json.dumps(list(plan.sender)) writes a row).
enum class WordBase : std::uint8_t { Hex, Decimal };

// What the object reader hands over: WordReader takes the rows, their
// elements and the object's word as it takes those of a plan line.
class PlanObjectHandler {
public:
    // A row's array opens.
    virtual bool row(RowName row, const std::optional<PlanTiles>& tiles) = 0;
    // An element of the open row.
    virtual bool word_token(const Token& token, WordBase base) = 0;
    // The row's array closes.
    virtual bool end_row() = 0;
    // The "word" of an object of decode's own JSON, at its place.
    virtual bool object_word(const Token& token, WordBase base, const WordPlace& place) = 0;

    PlanObjectHandler() = default;
    PlanObjectHandler(const PlanObjectHandler&) = default;
    PlanObjectHandler& operator=(const PlanObjectHandler&) = default;
    PlanObjectHandler(PlanObjectHandler&&) = default;
    PlanObjectHandler& operator=(PlanObjectHandler&&) = default;
    virtual ~PlanObjectHandler() = default;
};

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

    // Feeds bytes of the object's line, without its line feed, handing the
    // rows and their elements to `handler`, any of whose calls returns false
    // to stop. A fault of the object itself stops it with a problem().
    bool feed(std::string_view bytes, PlanObjectHandler& handler);

    // The object's line has ended: its "word", if it has one, goes to the
    // handler. False, with a message, when the object has not ended or
    // gives nothing.
    bool finish(PlanObjectHandler& handler);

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
            return {bytes.data(), length < KEPT ? length : KEPT};
        }
        [[nodiscard]] Token token(std::uint64_t line) const noexcept {
            return Token{.text = view(), .cut = length > KEPT, .line = line, .column = column};
        }
    };

    bool fail(std::string message);
    [[nodiscard]] bool in_row() const noexcept { return row_ && depth_ == 2; }
    bool step(char c, PlanObjectHandler& handler);
    bool string_byte(char c, PlanObjectHandler& handler);
    void add_code_unit();
    void add_code_point_pending();
    void add_utf8(std::uint32_t code);
    bool end_string(PlanObjectHandler& handler);
    // At the object's top, a string before ':' is a key: the last ':' came
    // before the last ',' or none came.
    [[nodiscard]] bool awaiting_key() const noexcept { return !key_set_since_comma_; }
    bool end_value(PlanObjectHandler& handler);
    [[nodiscard]] std::optional<PlanTiles> tiles() const;
    std::optional<WordPlace> word_place();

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
