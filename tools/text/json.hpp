// The tool's one JSON writer. It writes into a std::string, or in place at a
// CharCursor where the caller has made room for a whole object of known
// greatest length (batch's plan objects, by the million): the same members,
// the same commas, with no copy and no allocation. Its functions are always
// inlined, and it holds a cursor by value (end() hands it back), so that the
// cursor stays in a register: one held by reference lives in memory, and is
// read back after every byte stored through it, as a char may alias it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "text/escape.hpp"
#include "zarn_exchange/format.hpp"

namespace zarn_exchange::tool {

// Text written where the caller has made room for it.
struct CharCursor {
    char* at;
    [[gnu::always_inline]] constexpr void push_back(char c) noexcept { *at++ = c; }
    [[gnu::always_inline]] constexpr void append(std::string_view text) noexcept {
        at = detail::append_text(at, text);
    }
};

// Appends what `write(char* out) -> char* end` writes, at most MaxLength
// bytes: in place at a cursor, through a small buffer into a string.
template <std::size_t MaxLength, typename Text, typename Write>
[[gnu::always_inline]] constexpr void append_written(Text& text, Write&& write) {
    if constexpr (std::is_same_v<Text, CharCursor>) {
        text.at = write(text.at);
    } else {
        std::array<char, MaxLength> buffer{};
        const char* const end = write(buffer.data());
        text.append(std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data())));
    }
}

// The decimal digits of any 64-bit number; 32-bit ones the fast way.
constexpr char* append_decimal64(char* out, std::uint64_t value) noexcept {
    constexpr std::uint64_t BILLION = 1'000'000'000;
    if (value <= std::numeric_limits<std::uint32_t>::max()) {
        return detail::append_decimal(out, static_cast<std::uint32_t>(value));
    }
    out = append_decimal64(out, value / BILLION);
    auto low = static_cast<std::uint32_t>(value % BILLION);
    for (char* digit = out + 9; digit != out;) {
        *--digit = static_cast<char>('0' + low % 10);
        low /= 10;
    }
    return out + 9;
}

inline constexpr std::size_t MAX_DECIMAL64_LENGTH = 20;  // "-9223372036854775808"

// Where a JsonWriter starts: at a value, or inside an object whose members
// so far were written by other means (batch's "file" member).
enum class JsonStart : std::uint8_t { AtValue, InObjectWithMembers };

template <typename Text>
class JsonWriter {
public:
    static constexpr bool AT_CURSOR = std::is_same_v<Text, CharCursor>;

    [[gnu::always_inline]] constexpr explicit JsonWriter(
        Text& text, JsonStart start = JsonStart::AtValue) noexcept
        requires(!AT_CURSOR)
        : text_(text),
          depth_(start == JsonStart::AtValue ? 0 : 1),
          nonempty_(start == JsonStart::AtValue ? 0U : 2U) {}
    [[gnu::always_inline]] constexpr explicit JsonWriter(
        CharCursor cursor, JsonStart start = JsonStart::AtValue) noexcept
        requires AT_CURSOR
        : text_(cursor),
          depth_(start == JsonStart::AtValue ? 0 : 1),
          nonempty_(start == JsonStart::AtValue ? 0U : 2U) {}

    // Where a writer at a cursor has got to.
    [[nodiscard]] [[gnu::always_inline]] constexpr char* end() const noexcept
        requires AT_CURSOR
    {
        return text_.at;
    }

    // The line feed after a value, as each JSON line ends.
    [[gnu::always_inline]] constexpr void end_line() { text_.push_back('\n'); }

    [[gnu::always_inline]] constexpr JsonWriter& open_object() { return open('{'); }
    [[gnu::always_inline]] constexpr JsonWriter& close_object() { return close('}'); }
    [[gnu::always_inline]] constexpr JsonWriter& open_array() { return open('['); }
    [[gnu::always_inline]] constexpr JsonWriter& close_array() { return close(']'); }

    // Inside an object: the key of the next member, whose value follows.
    [[gnu::always_inline]] constexpr JsonWriter& key(std::string_view name) {
        separate();
        text_.push_back('"');
        text_.append(name);
        text_.append("\":");
        after_key_ = true;
        return *this;
    }

    template <typename Integer>
        requires std::is_integral_v<Integer>
    [[gnu::always_inline]] constexpr JsonWriter& number(Integer value) {
        // Up to 32 bits, as nearly every number is, the 32-bit digits.
        using Unsigned = std::conditional_t<sizeof(Integer) <= sizeof(std::uint32_t), std::uint32_t,
                                            std::uint64_t>;
        value_start();
        append_written<MAX_DECIMAL64_LENGTH>(text_, [value](char* out) {
            auto magnitude = static_cast<Unsigned>(value);
            if constexpr (std::is_signed_v<Integer>) {
                if (value < 0) {
                    *out++ = '-';
                    magnitude = Unsigned{0} - magnitude;
                }
            }
            if constexpr (std::is_same_v<Unsigned, std::uint32_t>) {
                return detail::append_decimal(out, magnitude);
            } else {
                return append_decimal64(out, magnitude);
            }
        });
        return *this;
    }

    // An instruction word: "40a0008b".
    [[gnu::always_inline]] constexpr JsonWriter& word(std::uint32_t value) {
        value_start();
        text_.push_back('"');
        append_written<WORD_TEXT_LENGTH>(
            text_, [value](char* out) { return detail::append_word(out, value); });
        text_.push_back('"');
        return *this;
    }

    // An array of instruction words, its commas placed as it is written.
    [[gnu::always_inline]] constexpr JsonWriter& words(std::span<const std::uint32_t> values) {
        value_start();
        text_.push_back('[');
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i != 0) {
                text_.push_back(',');
            }
            append_word_string(values[i]);
        }
        text_.push_back(']');
        return *this;
    }

    // Escaped; writes an unknown length, so not at a cursor.
    JsonWriter& string(std::string_view value) {
        value_start();
        text_.append(json_string(value));
        return *this;
    }

    JsonWriter& boolean(bool value) {
        value_start();
        text_.append(value ? "true" : "false");
        return *this;
    }

    [[gnu::always_inline]] constexpr JsonWriter& null() {
        value_start();
        text_.append("null");
        return *this;
    }

    // A member: its key and its value.
    template <typename Value>
    [[gnu::always_inline]] constexpr JsonWriter& member(std::string_view name, const Value& value) {
        key(name);
        if constexpr (std::is_same_v<Value, bool>) {
            return boolean(value);
        } else if constexpr (std::is_integral_v<Value>) {
            return number(value);
        } else {
            return string(value);
        }
    }

private:
    [[gnu::always_inline]] constexpr JsonWriter& open(char bracket) {
        value_start();
        text_.push_back(bracket);
        ++depth_;
        nonempty_ &= ~(1U << depth_);
        return *this;
    }
    [[gnu::always_inline]] constexpr JsonWriter& close(char bracket) {
        --depth_;
        text_.push_back(bracket);
        return *this;
    }
    [[gnu::always_inline]] constexpr void append_word_string(std::uint32_t value) {
        text_.push_back('"');
        append_written<WORD_TEXT_LENGTH>(
            text_, [value](char* out) { return detail::append_word(out, value); });
        text_.push_back('"');
    }
    // A comma before every item of an object or array but the first.
    [[gnu::always_inline]] constexpr void separate() {
        const std::uint32_t bit = 1U << depth_;
        if ((nonempty_ & bit) != 0) {
            text_.push_back(',');
        }
        nonempty_ |= bit;
    }
    [[gnu::always_inline]] constexpr void value_start() {
        if (after_key_) {
            after_key_ = false;
        } else if (depth_ != 0) {
            separate();
        }
    }

    std::conditional_t<AT_CURSOR, CharCursor, Text&> text_;
    std::uint32_t depth_;
    std::uint32_t nonempty_;  // bit d: the object or array at depth d has an item
    bool after_key_ = false;
};

JsonWriter(CharCursor) -> JsonWriter<CharCursor>;
JsonWriter(CharCursor, JsonStart) -> JsonWriter<CharCursor>;

}  // namespace zarn_exchange::tool
