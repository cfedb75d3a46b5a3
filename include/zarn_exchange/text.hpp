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

/// The two digits of a pair at `out`.
constexpr char* append_digit_pair(char* out, std::uint32_t pair) noexcept {
    out[0] = DIGIT_PAIRS[std::size_t{pair} * 2];
    out[1] = DIGIT_PAIRS[std::size_t{pair} * 2 + 1];
    return out + 2;
}

/// At most MAX_DECIMAL_LENGTH bytes. Numbers below 10,000 (tile numbers,
/// counts, timings: nearly all) take one branch per digit they have and one
/// or two pairs; larger ones are counted first, so that they are written in
/// place from the last digit, two at a time.
constexpr char* append_decimal(char* out, std::uint32_t value) noexcept {
    if (value < 10) {
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    if (value < 100) {
        return append_digit_pair(out, value);
    }
    if (value < 10'000) {
        if (value < 1'000) {
            *out++ = static_cast<char>('0' + value / 100);
        } else {
            out = append_digit_pair(out, value / 100);
        }
        return append_digit_pair(out, value % 100);
    }
    std::size_t count = 5;
    for (std::uint32_t bound = 100'000; count < MAX_DECIMAL_LENGTH && value >= bound; bound *= 10) {
        ++count;
    }
    char* const end = out + count;
    char* at = end;
    while (value >= 100) {
        at -= 2;
        append_digit_pair(at, value % 100);
        value /= 100;
    }
    if (value >= 10) {
        append_digit_pair(at - 2, value);
    } else {
        at[-1] = static_cast<char>('0' + value);
    }
    return end;
}

/// "00", "01", ... "ff": the two hexadecimal digits of each byte, as the
/// 16-bit number that holds them in reading order in memory.
inline constexpr std::array<std::uint16_t, 256> HEX_PAIRS = [] {
    std::array<std::uint16_t, 256> pairs{};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto first = static_cast<unsigned char>(HEX_DIGITS[i >> 4]);
        const auto second = static_cast<unsigned char>(HEX_DIGITS[i & 0xF]);
        pairs[i] = std::endian::native == std::endian::little
                       ? static_cast<std::uint16_t>(first | (second << 8))
                       : static_cast<std::uint16_t>((first << 8) | second);
    }
    return pairs;
}();

/// WORD_TEXT_LENGTH bytes, all at once: the digits of each byte looked up and
/// put together in reading order, most significant byte first.
constexpr char* append_word(char* out, std::uint32_t word) noexcept {
    const auto pair = [word](int byte) -> std::uint64_t {
        return HEX_PAIRS[(word >> (8 * byte)) & 0xFFU];
    };
    const std::uint64_t digits = std::endian::native == std::endian::little
                                     ? pair(3) | (pair(2) << 16) | (pair(1) << 32) | (pair(0) << 48)
                                     : (pair(3) << 48) | (pair(2) << 32) | (pair(1) << 16) |
                                           pair(0);
    const auto bytes = std::bit_cast<std::array<char, WORD_TEXT_LENGTH>>(digits);
    for (const char digit : bytes) {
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
static_assert(format_decimal(7).view() == "7");
static_assert(format_decimal(10).view() == "10");
static_assert(format_decimal(99).view() == "99");
static_assert(format_decimal(100).view() == "100");
static_assert(format_decimal(999).view() == "999");
static_assert(format_decimal(1000).view() == "1000");
static_assert(format_decimal(9999).view() == "9999");
static_assert(format_decimal(10000).view() == "10000");
static_assert(format_decimal(65535).view() == "65535");
static_assert(format_decimal(100000).view() == "100000");
static_assert(format_decimal(1234567890).view() == "1234567890");
static_assert(format_decimal(4294967295U).view() == "4294967295");

}  // namespace zarn_exchange

#endif  // ZARN_EXCHANGE_LANGUAGE_SUPPORTED
