// Encoders of the instruction words that plans are made of, and the check of
// a transfer's word count. Each word is a fixed part ORed with its operand
// fields; the fields overlap neither each other nor the fixed part.
#pragma once

#include <cstdint>
#include <expected>

#include "zarn_exchange/error.hpp"

namespace zarn_exchange {

// The two fixed words of every plan: the first word of the sender's program
// (and the second of the receiver's), and the last word before the zero fill.
inline constexpr std::uint32_t OPENING_WORD = 0x41800003;
inline constexpr std::uint32_t CLOSING_WORD = 0x43A00000;

// Fixed parts and field masks of the five operand-carrying formats.
inline constexpr std::uint32_t DELAY_FIXED = 0x40A00000;
inline constexpr std::uint32_t DELAY_CYCLES_MASK = 0x7FFFF;  // bits 18..0

inline constexpr std::uint32_t DELAY_PIC_FIXED = 0x60000000;
inline constexpr std::uint32_t DELAY_PIC_A_MASK = 0x3F80000;  // bits 25..19
inline constexpr std::uint32_t DELAY_PIC_B_MASK = 0x40000;    // bit 18
inline constexpr std::uint32_t DELAY_PIC_C_MASK = 0x3FFFF;    // bits 17..0

inline constexpr std::uint32_t DELAY_XPIC_FIXED = 0x64000000;
inline constexpr std::uint32_t DELAY_XPIC_A_MASK = 0x3FFC000;  // bits 25..14
inline constexpr std::uint32_t DELAY_XPIC_B_MASK = 0x2000;     // bit 13
inline constexpr std::uint32_t DELAY_XPIC_C_MASK = 0x1FFF;     // bits 12..0

inline constexpr std::uint32_t SEND_FIXED = 0x78000000;
inline constexpr std::uint32_t SEND_MAX_COUNT_MINUS_ONE = 63;
inline constexpr std::uint32_t SEND_MAX_DIRECTION = 7;
inline constexpr std::uint32_t SEND_MAX_BASE_WORD = 0x3FFFF;

inline constexpr std::uint32_t SEND_OFF_FIXED = 0x70000000;
inline constexpr std::uint32_t SEND_OFF_COUNT_LOW_MASK = 0x7E00000;  // count bits 5..0 at 26..21
inline constexpr std::uint32_t SEND_OFF_COUNT_HIGH_MASK = 0xFC000;   // count bits 11..6 at 19..14
inline constexpr std::uint32_t SEND_OFF_BASE_WORD_MASK = 0x3FF8;     // bits 13..3
inline constexpr std::uint32_t SEND_DIRECTION_MASK = 0x7;            // bits 2..0, both send formats

// The counts a single transfer may carry.
inline constexpr std::uint32_t MIN_COUNT = 1;
inline constexpr std::uint32_t MAX_COUNT = 4148;

// The encoders below never fail: operand bits beyond a field are dropped.

[[nodiscard]] constexpr std::uint32_t delay(std::uint32_t cycles) noexcept {
    return DELAY_FIXED | (cycles & DELAY_CYCLES_MASK);
}

[[nodiscard]] constexpr std::uint32_t delay_pic(std::uint32_t a, std::uint32_t b,
                                                std::uint32_t c) noexcept {
    return DELAY_PIC_FIXED | ((a << 19) & DELAY_PIC_A_MASK) | ((b << 18) & DELAY_PIC_B_MASK) |
           (c & DELAY_PIC_C_MASK);
}

[[nodiscard]] constexpr std::uint32_t delay_xpic(std::uint32_t a, std::uint32_t b,
                                                 std::uint32_t c) noexcept {
    return DELAY_XPIC_FIXED | ((a << 14) & DELAY_XPIC_A_MASK) | ((b << 13) & DELAY_XPIC_B_MASK) |
           (c & DELAY_XPIC_C_MASK);
}

// The continuation of a send: a 12-bit count split in two pieces around the
// always-clear bit 20, and an 11-bit base word.
[[nodiscard]] constexpr std::uint32_t send_off(std::uint32_t count_minus_one,
                                               std::uint32_t direction,
                                               std::uint32_t base_word) noexcept {
    return SEND_OFF_FIXED | ((count_minus_one << 21) & SEND_OFF_COUNT_LOW_MASK) |
           (((count_minus_one >> 6) << 14) & SEND_OFF_COUNT_HIGH_MASK) |
           ((base_word << 3) & SEND_OFF_BASE_WORD_MASK) | (direction & SEND_DIRECTION_MASK);
}

// The send word refuses, rather than masks, an operand that does not fit.
[[nodiscard]] constexpr std::expected<std::uint32_t, ExchangeError>
encode_send(std::uint32_t count_minus_one, std::uint32_t direction,
            std::uint32_t base_word) noexcept {
    if (count_minus_one > SEND_MAX_COUNT_MINUS_ONE || direction > SEND_MAX_DIRECTION ||
        base_word > SEND_MAX_BASE_WORD) {
        return std::unexpected(
            ExchangeError::Schedule{ExchangeError::SEND_INSTRUCTION_OPERAND});
    }
    return SEND_FIXED | (count_minus_one << 21) | (base_word << 3) | direction;
}

[[nodiscard]] constexpr std::expected<void, ExchangeError>
validate_count(std::uint32_t count) noexcept {
    if (count < MIN_COUNT || count > MAX_COUNT) {
        return std::unexpected(ExchangeError::Count{count});
    }
    return {};
}

}  // namespace zarn_exchange
