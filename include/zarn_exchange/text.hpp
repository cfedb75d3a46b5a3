/// @file
/// Words and numbers as text, held in place: eight lower-case hexadecimal
/// digits for a word, unsigned decimal for a number. No allocation, no I/O.
/// The writers into a caller's buffer are the library's own (detail); the
/// forms below return the text with its length.
#pragma once

#include "zarn_exchange/detail/language.hpp"
#ifdef ZARN_EXCHANGE_LANGUAGE_SUPPORTED

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zarn_exchange {

/// The digits of lower-case hexadecimal, by value: what every hexadecimal
/// text of the library and the tool is written with.
inline constexpr std::string_view HEX_DIGITS = "0123456789abcdef";

/// Eight lower-case hexadecimal digits, zero-filled, no prefix.
inline constexpr std::size_t WORD_TEXT_LENGTH = 8;
/// The digits of the largest 32-bit number, 4294967295.
inline constexpr std::size_t MAX_DECIMAL_LENGTH = 10;

/// One line of text, held in place.
template <std::size_t Capacity>
struct TextLine {
    std::array<char, Capacity> text{};  ///< the text, then zero bytes
    std::size_t length = 0;             ///< the bytes of `text` the line holds
    /// The line's text.
    [[nodiscard]] constexpr std::string_view view() const noexcept { return {text.data(), length}; }
};

namespace detail {

// Each append writes at `out`, which must have room for what it writes, and
// returns the position after it.

constexpr char* append_text(char* out, std::string_view text) noexcept {
    for (const char c : text) {
        *out++ = c;
    }
    return out;
}

/// "00", "01", ... "99": two digits per division.
inline constexpr std::array<char, 200> DIGIT_PAIRS = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

/// At most MAX_DECIMAL_LENGTH bytes. The digits are counted first, so that
/// they are written in place from the last, two at a time.
constexpr char* append_decimal(char* out, std::uint32_t value) noexcept {
    std::size_t count = 1;
    for (std::uint32_t bound = 10; count < MAX_DECIMAL_LENGTH && value >= bound; bound *= 10) {
        ++count;
    }
    char* const end = out + count;
    char* at = end;
    while (value >= 100) {
        const std::size_t pair = std::size_t{value % 100} * 2;
        value /= 100;
        *--at = DIGIT_PAIRS[pair + 1];
        *--at = DIGIT_PAIRS[pair];
    }
    if (value >= 10) {
        const std::size_t pair = std::size_t{value} * 2;
        *--at = DIGIT_PAIRS[pair + 1];
        *--at = DIGIT_PAIRS[pair];
    } else {
        *--at = static_cast<char>('0' + value);
    }
    return end;
}

/// WORD_TEXT_LENGTH bytes, all at once: each nibble is spread into a byte of
/// its own, turned into its digit, and the bytes put in reading order.
constexpr char* append_word(char* out, std::uint32_t word) noexcept {
    std::uint64_t x = word;
    x = ((x & 0xFFFF0000U) << 16) | (x & 0xFFFFU);
    x = ((x & 0x0000FF000000FF00U) << 8) | (x & 0x000000FF000000FFU);
    x = ((x & 0x00F000F000F000F0U) << 4) | (x & 0x000F000F000F000FU);
    // Bytes now hold the nibbles, least significant first. A 1 in each byte
    // whose nibble is 10 or more moves it from '0'+n to 'a'+n-10.
    const std::uint64_t letters = ((x + 0x0606060606060606U) >> 4) & 0x0101010101010101U;
    x += 0x3030303030303030U + letters * ('a' - '0' - 10);
    // The most significant nibble goes first in memory.
    if constexpr (std::endian::native == std::endian::little) {
        x = std::byteswap(x);
    }
    const auto digits = std::bit_cast<std::array<char, WORD_TEXT_LENGTH>>(x);
    for (const char digit : digits) {
        *out++ = digit;
    }
    return out;
}

/// Text written by `append(out)` into a line of `Capacity` bytes, which holds
/// the most that `append` writes.
template <std::size_t Capacity, typename Append>
[[nodiscard]] constexpr TextLine<Capacity> text_line(Append append) noexcept {
    TextLine<Capacity> line;
    char* const begin = line.text.data();
    const char* const end = append(begin);
    line.length = static_cast<std::size_t>(end - begin);
    return line;
}

}  // namespace detail

/// "40a0008b": always WORD_TEXT_LENGTH digits.
[[nodiscard]] constexpr TextLine<WORD_TEXT_LENGTH> format_word(std::uint32_t word) noexcept {
    return detail::text_line<WORD_TEXT_LENGTH>(
        [word](char* out) { return detail::append_word(out, word); });
}

/// "139": no sign, no leading zeros, no grouping.
[[nodiscard]] constexpr TextLine<MAX_DECIMAL_LENGTH> format_decimal(std::uint32_t value) noexcept {
    return detail::text_line<MAX_DECIMAL_LENGTH>(
        [value](char* out) { return detail::append_decimal(out, value); });
}

static_assert(format_word(0x0000'0001U).view() == "00000001");
static_assert(format_word(0x40A0'008BU).view() == "40a0008b");
static_assert(format_word(0xFFFF'FFFFU).view() == "ffffffff");
static_assert(format_decimal(0).view() == "0");
static_assert(format_decimal(4294967295U).view().size() == MAX_DECIMAL_LENGTH);

}  // namespace zarn_exchange

#endif  // ZARN_EXCHANGE_LANGUAGE_SUPPORTED
