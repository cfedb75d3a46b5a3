// The text form of a plan, as the report and the tools print it:
//
//   0(0)->1(2) sender=[41800003, 40a0008b, ...] receiver=[00000001, ...]
//
// Formatting writes into fixed buffers: no allocation, no I/O.
#pragma once

#include "zarn_exchange/detail/language.hpp"
#ifdef ZARN_EXCHANGE_LANGUAGE_SUPPORTED

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zarn_exchange/plan.hpp"

namespace zarn_exchange {

// The digits of lower-case hexadecimal, by value: what every hexadecimal
// text of the library and the tool is written with.
inline constexpr std::string_view HEX_DIGITS = "0123456789abcdef";

// Eight lower-case hexadecimal digits, zero-filled, no prefix.
inline constexpr std::size_t WORD_TEXT_LENGTH = 8;
// "[" + nine words separated by ", " + "]".
inline constexpr std::size_t ROW_TEXT_LENGTH =
    2 + ROW_WORDS * WORD_TEXT_LENGTH + (ROW_WORDS - 1) * 2;

// Each append writes at `out` and returns the position after what it wrote.

constexpr char* append_text(char* out, std::string_view text) noexcept {
    for (const char c : text) {
        *out++ = c;
    }
    return out;
}

namespace detail {
// "00", "01", ... "99": two digits per division.
inline constexpr std::array<char, 200> DIGIT_PAIRS = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();
}  // namespace detail

// The digits are counted first, so that they are written in place from the
// last, two at a time.
constexpr char* append_decimal(char* out, std::uint32_t value) noexcept {
    std::size_t count = 1;
    for (std::uint32_t bound = 10; count < 10 && value >= bound; bound *= 10) {
        ++count;
    }
    char* const end = out + count;
    char* at = end;
    while (value >= 100) {
        const std::size_t pair = std::size_t{value % 100} * 2;
        value /= 100;
        *--at = detail::DIGIT_PAIRS[pair + 1];
        *--at = detail::DIGIT_PAIRS[pair];
    }
    if (value >= 10) {
        const std::size_t pair = std::size_t{value} * 2;
        *--at = detail::DIGIT_PAIRS[pair + 1];
        *--at = detail::DIGIT_PAIRS[pair];
    } else {
        *--at = static_cast<char>('0' + value);
    }
    return end;
}

// All eight digits at once: each nibble is spread into a byte of its own,
// turned into its digit, and the bytes put in reading order.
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

constexpr char* append_row(char* out, const Row& row) noexcept {
    *out++ = '[';
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i != 0) {
            out = append_text(out, ", ");
        }
        out = append_word(out, row[i]);
    }
    *out++ = ']';
    return out;
}

// One line of text, held in place.
template <std::size_t Capacity>
struct TextLine {
    std::array<char, Capacity> text{};
    std::size_t length = 0;
    [[nodiscard]] constexpr std::string_view view() const noexcept { return {text.data(), length}; }
};

// What heads each row on a transfer line; the tool's decode reads them back.
inline constexpr std::string_view SENDER_ROW_LABEL = "sender=";
inline constexpr std::string_view RECEIVER_ROW_LABEL = "receiver=";

// The longest transfer line: four 5-digit tile numbers, the literals, two
// rows and the line feed.
inline constexpr std::size_t MAX_TRANSFER_LINE_LENGTH =
    std::size_t{4} * 5 + std::string_view("()->() sender= receiver=\n").size() +
    2 * ROW_TEXT_LENGTH;

// "S(s)->R(r) sender=[...] receiver=[...]" and a line feed, written at `out`:
// room for MAX_TRANSFER_LINE_LENGTH bytes is needed.
constexpr char* append_transfer_line(char* out, std::uint16_t sender_logical,
                                     std::uint16_t sender_physical, std::uint16_t receiver_logical,
                                     std::uint16_t receiver_physical, const Plan& plan) noexcept {
    out = append_decimal(out, sender_logical);
    *out++ = '(';
    out = append_decimal(out, sender_physical);
    out = append_text(out, ")->");
    out = append_decimal(out, receiver_logical);
    *out++ = '(';
    out = append_decimal(out, receiver_physical);
    out = append_text(out, ") ");
    out = append_text(out, SENDER_ROW_LABEL);
    out = append_row(out, plan.sender);
    *out++ = ' ';
    out = append_text(out, RECEIVER_ROW_LABEL);
    out = append_row(out, plan.receiver);
    *out++ = '\n';
    return out;
}

// The same line, held in place.
[[nodiscard]] constexpr TextLine<MAX_TRANSFER_LINE_LENGTH>
format_transfer_line(std::uint16_t sender_logical, std::uint16_t sender_physical,
                     std::uint16_t receiver_logical, std::uint16_t receiver_physical,
                     const Plan& plan) noexcept {
    TextLine<MAX_TRANSFER_LINE_LENGTH> line;
    char* const begin = line.text.data();
    const char* const end = append_transfer_line(begin, sender_logical, sender_physical,
                                                 receiver_logical, receiver_physical, plan);
    line.length = static_cast<std::size_t>(end - begin);
    return line;
}

}  // namespace zarn_exchange

#endif  // ZARN_EXCHANGE_LANGUAGE_SUPPORTED
