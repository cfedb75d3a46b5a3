// The text form of a plan, as the report and the tools print it:
//
//   0(0)->1(2) sender=[41800003, 40a0008b, ...] receiver=[00000001, ...]
//
// Formatting writes into fixed buffers: no allocation, no I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zarn_exchange/plan.hpp"

namespace zarn_exchange {

// Eight lower-case hexadecimal digits, zero-filled, no prefix.
inline constexpr std::size_t WORD_TEXT_LENGTH = 8;
// "[" + nine words separated by ", " + "]".
inline constexpr std::size_t ROW_TEXT_LENGTH = 2 + ROW_WORDS * WORD_TEXT_LENGTH + (ROW_WORDS - 1) * 2;

// Each append writes at `out` and returns the position after what it wrote.

constexpr char* append_text(char* out, std::string_view text) noexcept {
    for (const char c : text) {
        *out++ = c;
    }
    return out;
}

constexpr char* append_decimal(char* out, std::uint32_t value) noexcept {
    char digits[10];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count != 0) {
        *out++ = digits[--count];
    }
    return out;
}

constexpr char* append_word(char* out, std::uint32_t word) noexcept {
    constexpr std::string_view hex_digits = "0123456789abcdef";
    for (int shift = 28; shift >= 0; shift -= 4) {
        *out++ = hex_digits[(word >> shift) & 0xF];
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
    [[nodiscard]] constexpr std::string_view view() const noexcept {
        return {text.data(), length};
    }
};

// The longest transfer line: four 5-digit tile numbers, the literals, two
// rows and the line feed.
inline constexpr std::size_t MAX_TRANSFER_LINE_LENGTH =
    4 * 5 + std::string_view("()->() sender= receiver=\n").size() + 2 * ROW_TEXT_LENGTH;

// "S(s)->R(r) sender=[...] receiver=[...]" and a line feed.
[[nodiscard]] constexpr TextLine<MAX_TRANSFER_LINE_LENGTH>
format_transfer_line(std::uint16_t sender_logical, std::uint16_t sender_physical,
                     std::uint16_t receiver_logical, std::uint16_t receiver_physical,
                     const Plan& plan) noexcept {
    TextLine<MAX_TRANSFER_LINE_LENGTH> line;
    char* const begin = line.text.data();
    char* out = begin;
    out = append_decimal(out, sender_logical);
    *out++ = '(';
    out = append_decimal(out, sender_physical);
    out = append_text(out, ")->");
    out = append_decimal(out, receiver_logical);
    *out++ = '(';
    out = append_decimal(out, receiver_physical);
    out = append_text(out, ") sender=");
    out = append_row(out, plan.sender);
    out = append_text(out, " receiver=");
    out = append_row(out, plan.receiver);
    *out++ = '\n';
    line.length = static_cast<std::size_t>(out - begin);
    return line;
}

}  // namespace zarn_exchange
