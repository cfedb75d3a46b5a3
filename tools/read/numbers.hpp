// The number forms the tool reads: decimal tile numbers and counts, and
// hexadecimal instruction words.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "read/tokenizer.hpp"

namespace zarn_exchange::tool {

inline constexpr std::uint64_t MAX_TILE_ARGUMENT = 0xFFFF;
inline constexpr std::uint64_t MAX_COUNT_ARGUMENT = 0xFFFFFFFF;

// The numbers of a request in their order, named as `plan` names its
// arguments and messages name a refused one.
struct RequestField {
    std::string_view name;
    std::uint64_t maximum;
};
inline constexpr std::array<RequestField, 3> REQUEST_FIELDS{{
    {"SENDER", MAX_TILE_ARGUMENT},
    {"RECEIVER", MAX_TILE_ARGUMENT},
    {"COUNT", MAX_COUNT_ARGUMENT},
}};

enum class NumberProblem {
    NotDecimal,
    TooLarge,
    TooLong,  // longer than the tool keeps of a token, so its value is unknown
    NotHexWord,
    UpperHalfSet,  // a 64-bit word whose upper 32 bits are not all 0
};

// Decimal digits only (leading zeros allowed): no sign, no blanks, no prefix.
[[nodiscard]] constexpr std::expected<std::uint64_t, NumberProblem>
parse_decimal(std::string_view text, std::uint64_t maximum) noexcept {
    if (text.empty()) {
        return std::unexpected(NumberProblem::NotDecimal);
    }
    std::uint64_t value = 0;
    bool too_large = false;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::unexpected(NumberProblem::NotDecimal);
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > maximum) {
            too_large = true;
            value = maximum;  // keeps the arithmetic in range however long the text
        }
    }
    if (too_large) {
        return std::unexpected(NumberProblem::TooLarge);
    }
    return value;
}

// One to eight hexadecimal digits, either case, after an optional 0x or 0X;
// or sixteen, as 64-bit trace dumps pad a 32-bit word, whose upper eight are
// 0 (UpperHalfSet when they are not).
[[nodiscard]] constexpr std::expected<std::uint32_t, NumberProblem>
parse_hex_word(std::string_view text) noexcept {
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
    }
    if (text.empty() || (text.size() > 8 && text.size() != 16)) {
        return std::unexpected(NumberProblem::NotHexWord);
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        std::uint64_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint64_t>(c - 'a') + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint64_t>(c - 'A') + 10;
        } else {
            return std::unexpected(NumberProblem::NotHexWord);
        }
        value = (value << 4) | digit;
    }
    if (value > 0xFFFFFFFF) {
        return std::unexpected(NumberProblem::UpperHalfSet);
    }
    return static_cast<std::uint32_t>(value);
}

// A token as a decimal number within `maximum`. A token longer than the
// tokenizer keeps has no known value: TooLong unless its kept part is
// already refused.
[[nodiscard]] constexpr std::expected<std::uint64_t, NumberProblem>
parse_decimal_token(const Token& token, std::uint64_t maximum) noexcept {
    const auto value = parse_decimal(token.text, maximum);
    if (value && token.cut) {
        return std::unexpected(NumberProblem::TooLong);
    }
    return value;
}

// What a refused decimal number was asked to be, for messages:
//   SENDER "-5" is not a decimal number from 0 to 65535
//   COUNT "4294967296" is above 4294967295
std::string describe_number_problem(std::string_view what, std::string_view text, bool cut,
                                    NumberProblem problem, std::uint64_t maximum);

//   "0xg" is not a hexadecimal word (1 to 8 hex digits, 0x optional)
//   "0000000141800003" is not a 32-bit word: its upper half 00000001 is not 0
std::string describe_hex_word_problem(std::string_view text, bool cut);

}  // namespace zarn_exchange::tool
