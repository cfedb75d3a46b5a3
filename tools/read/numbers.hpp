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
    UpperHalfSet,   // a 64-bit word whose upper 32 bits are not all 0
    NotTileNumber,  // neither decimal nor hexadecimal after 0x
};

// The value of a hexadecimal digit of either case; 16 for any other byte.
[[nodiscard]] constexpr std::uint32_t hex_digit_value(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint32_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint32_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint32_t>(c - 'A' + 10);
    }
    return 16;
}

// Digits of `base` (10 or 16) only, at least one, within `maximum`; any
// other byte is `not_a_number`.
[[nodiscard]] constexpr std::expected<std::uint64_t, NumberProblem>
parse_digits(std::string_view text, std::uint32_t base, std::uint64_t maximum,
             NumberProblem not_a_number) noexcept {
    if (text.empty()) {
        return std::unexpected(not_a_number);
    }
    std::uint64_t value = 0;
    bool too_large = false;
    for (const char c : text) {
        const std::uint32_t digit = hex_digit_value(c);
        if (digit >= base) {
            return std::unexpected(not_a_number);
        }
        value = value * base + digit;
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

// Decimal digits only (leading zeros allowed): no sign, no blanks, no prefix.
[[nodiscard]] constexpr std::expected<std::uint64_t, NumberProblem>
parse_decimal(std::string_view text, std::uint64_t maximum) noexcept {
    return parse_digits(text, 10, maximum, NumberProblem::NotDecimal);
}

[[nodiscard]] constexpr bool has_hex_prefix(std::string_view text) noexcept {
    return text.starts_with("0x") || text.starts_with("0X");
}

// One to eight hexadecimal digits, either case, after an optional 0x or 0X;
// or sixteen, as 64-bit trace dumps pad a 32-bit word, whose upper eight are
// 0 (UpperHalfSet when they are not).
[[nodiscard]] constexpr std::expected<std::uint32_t, NumberProblem>
parse_hex_word(std::string_view text) noexcept {
    if (has_hex_prefix(text)) {
        text.remove_prefix(2);
    }
    if (text.size() == 16) {
        const auto upper =
            parse_digits(text.substr(0, 8), 16, 0xFFFFFFFF, NumberProblem::NotHexWord);
        if (!upper) {
            return std::unexpected(upper.error());
        }
        text.remove_prefix(8);
        const auto lower = parse_digits(text, 16, 0xFFFFFFFF, NumberProblem::NotHexWord);
        if (lower && *upper != 0) {
            return std::unexpected(NumberProblem::UpperHalfSet);
        }
    }
    if (text.size() > 8) {
        return std::unexpected(NumberProblem::NotHexWord);
    }
    const auto value = parse_digits(text, 16, 0xFFFFFFFF, NumberProblem::NotHexWord);
    if (!value) {
        return std::unexpected(value.error());
    }
    return static_cast<std::uint32_t>(*value);
}
static_assert(parse_hex_word("0x0000000041800003") == 0x41800003U);
static_assert(parse_hex_word("0000000141800003") == std::unexpected(NumberProblem::UpperHalfSet));
static_assert(parse_hex_word("000000014180000g") == std::unexpected(NumberProblem::NotHexWord));
static_assert(parse_hex_word("000000041800003") == std::unexpected(NumberProblem::NotHexWord));

// A tile number as a hardware trace prints it: decimal, or hexadecimal after
// 0x or 0X ("0x584" is 1412), within `maximum`.
[[nodiscard]] constexpr std::expected<std::uint64_t, NumberProblem>
parse_tile_number(std::string_view text, std::uint64_t maximum) noexcept {
    return has_hex_prefix(text)
               ? parse_digits(text.substr(2), 16, maximum, NumberProblem::NotTileNumber)
               : parse_digits(text, 10, maximum, NumberProblem::NotTileNumber);
}

// A token as a number that `parse` (parse_decimal, parse_tile_number) reads
// within `maximum`. A token longer than the tokenizer keeps has no known
// value: TooLong unless its kept part is already refused.
template <auto parse>
[[nodiscard]] constexpr std::expected<std::uint64_t, NumberProblem>
parse_token(const Token& token, std::uint64_t maximum) noexcept {
    const auto value = parse(token.text, maximum);
    if (value && token.cut) {
        return std::unexpected(NumberProblem::TooLong);
    }
    return value;
}

[[nodiscard]] constexpr std::expected<std::uint64_t, NumberProblem>
parse_decimal_token(const Token& token, std::uint64_t maximum) noexcept {
    return parse_token<parse_decimal>(token, maximum);
}

// A command-line argument as the tokenizer hands over a token of a file,
// cut past what it keeps, so that a number the readers refuse as too long
// is refused as an argument too, whatever its leading zeros.
[[nodiscard]] constexpr Token argument_token(std::string_view text) noexcept {
    return {.text = text.substr(0, Tokenizer::MAX_TOKEN_LENGTH),
            .cut = text.size() > Tokenizer::MAX_TOKEN_LENGTH};
}

// An argument as a decimal number within `maximum`, by the readers' rule.
[[nodiscard]] constexpr std::expected<std::uint64_t, NumberProblem>
parse_decimal_argument(std::string_view text, std::uint64_t maximum) noexcept {
    return parse_decimal_token(argument_token(text), maximum);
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
