// Reading instruction words back: which format a word has and its operand
// fields, the word rebuilt from them with the encoders, and a one-line text
// form ("40a0008b  delay cycles=139").
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "zarn_exchange/error.hpp"
#include "zarn_exchange/format.hpp"
#include "zarn_exchange/words.hpp"

namespace zarn_exchange {

enum class WordFormat : std::uint8_t {
    Opening,    // OPENING_WORD
    Closing,    // CLOSING_WORD
    Delay,      // delay(cycles)
    DelayPic,   // delay_pic(a, b, c)
    DelayXpic,  // delay_xpic(a, b, c)
    Send,       // encode_send(count_minus_one, direction, base_word)
    SendOff,    // send_off(count_minus_one, direction, base_word)
    Data,       // any other word
};

// "opening", "closing", "delay", "delay_pic", "delay_xpic", "send", "send_off", "data".
[[nodiscard]] constexpr std::string_view format_name(WordFormat format) noexcept {
    switch (format) {
    case WordFormat::Opening: return "opening";
    case WordFormat::Closing: return "closing";
    case WordFormat::Delay: return "delay";
    case WordFormat::DelayPic: return "delay_pic";
    case WordFormat::DelayXpic: return "delay_xpic";
    case WordFormat::Send: return "send";
    case WordFormat::SendOff: return "send_off";
    case WordFormat::Data: return "data";
    }
    return "?";
}

// A word and its fields. Only the fields of its format are set; the others
// stay 0. A Data word keeps only `word`.
struct DecodedWord {
    std::uint32_t word = 0;
    WordFormat format = WordFormat::Data;
    std::uint32_t cycles = 0;           // Delay
    std::uint32_t a = 0, b = 0, c = 0;  // DelayPic, DelayXpic
    std::uint32_t count_minus_one = 0;  // Send, SendOff
    std::uint32_t direction = 0;        // Send, SendOff
    std::uint32_t base_word = 0;        // Send, SendOff
    friend constexpr bool operator==(const DecodedWord&, const DecodedWord&) = default;
};

// The bits outside the operand fields of each format.
inline constexpr std::uint32_t DELAY_FIXED_BITS = ~DELAY_CYCLES_MASK;
inline constexpr std::uint32_t DELAY_PIC_FIXED_BITS =
    ~(DELAY_PIC_A_MASK | DELAY_PIC_B_MASK | DELAY_PIC_C_MASK);
inline constexpr std::uint32_t DELAY_XPIC_FIXED_BITS =
    ~(DELAY_XPIC_A_MASK | DELAY_XPIC_B_MASK | DELAY_XPIC_C_MASK);
inline constexpr std::uint32_t SEND_FIXED_BITS = 0xF8000000;
// The send-off word also fixes bit 20 at 0.
inline constexpr std::uint32_t SEND_OFF_FIXED_BITS =
    ~(SEND_OFF_COUNT_LOW_MASK | SEND_OFF_COUNT_HIGH_MASK | SEND_OFF_BASE_WORD_MASK |
      SEND_DIRECTION_MASK);

// The fixed parts leave no word matching two formats, so the order of the
// tests only matters for the two fixed words, which are tested first.
[[nodiscard]] constexpr DecodedWord decode_word(std::uint32_t word) noexcept {
    DecodedWord decoded{.word = word};
    if (word == OPENING_WORD) {
        decoded.format = WordFormat::Opening;
    } else if (word == CLOSING_WORD) {
        decoded.format = WordFormat::Closing;
    } else if ((word & DELAY_FIXED_BITS) == DELAY_FIXED) {
        decoded.format = WordFormat::Delay;
        decoded.cycles = word & DELAY_CYCLES_MASK;
    } else if ((word & DELAY_PIC_FIXED_BITS) == DELAY_PIC_FIXED) {
        decoded.format = WordFormat::DelayPic;
        decoded.a = (word & DELAY_PIC_A_MASK) >> 19;
        decoded.b = (word & DELAY_PIC_B_MASK) >> 18;
        decoded.c = word & DELAY_PIC_C_MASK;
    } else if ((word & DELAY_XPIC_FIXED_BITS) == DELAY_XPIC_FIXED) {
        decoded.format = WordFormat::DelayXpic;
        decoded.a = (word & DELAY_XPIC_A_MASK) >> 14;
        decoded.b = (word & DELAY_XPIC_B_MASK) >> 13;
        decoded.c = word & DELAY_XPIC_C_MASK;
    } else if ((word & SEND_FIXED_BITS) == SEND_FIXED) {
        decoded.format = WordFormat::Send;
        decoded.count_minus_one = (word >> 21) & 0x3F;
        decoded.base_word = (word >> 3) & SEND_MAX_BASE_WORD;
        decoded.direction = word & SEND_DIRECTION_MASK;
    } else if ((word & SEND_OFF_FIXED_BITS) == SEND_OFF_FIXED) {
        decoded.format = WordFormat::SendOff;
        decoded.count_minus_one = ((word & SEND_OFF_COUNT_LOW_MASK) >> 21) |
                                  (((word & SEND_OFF_COUNT_HIGH_MASK) >> 14) << 6);
        decoded.base_word = (word & SEND_OFF_BASE_WORD_MASK) >> 3;
        decoded.direction = word & SEND_DIRECTION_MASK;
    }
    return decoded;
}

// The word rebuilt from its fields with the encoders. For every decoded word
// this gives back the word it was decoded from.
[[nodiscard]] constexpr std::expected<std::uint32_t, ExchangeError>
encode_word(const DecodedWord& decoded) noexcept {
    switch (decoded.format) {
    case WordFormat::Opening: return OPENING_WORD;
    case WordFormat::Closing: return CLOSING_WORD;
    case WordFormat::Delay: return delay(decoded.cycles);
    case WordFormat::DelayPic: return delay_pic(decoded.a, decoded.b, decoded.c);
    case WordFormat::DelayXpic: return delay_xpic(decoded.a, decoded.b, decoded.c);
    case WordFormat::Send:
        return encode_send(decoded.count_minus_one, decoded.direction, decoded.base_word);
    case WordFormat::SendOff:
        return send_off(decoded.count_minus_one, decoded.direction, decoded.base_word);
    case WordFormat::Data: return decoded.word;
    }
    return decoded.word;
}

// At least the length of the longest text form below.
inline constexpr std::size_t MAX_DECODED_WORD_LENGTH =
    WORD_TEXT_LENGTH + std::string_view("  send_off words=4096 direction=7 base_word=262143").size();

// "HEX  MNEMONIC FIELDS", without a line feed:
//   41800003  opening
//   40a0008b  delay cycles=139
//   61980000  delay_pic a=51 b=0 c=0
//   7e800001  send words=53 direction=1 base_word=0
// A send's `words` is count_minus_one + 1.
[[nodiscard]] constexpr TextLine<MAX_DECODED_WORD_LENGTH>
format_decoded_word(const DecodedWord& decoded) noexcept {
    TextLine<MAX_DECODED_WORD_LENGTH> line;
    char* const begin = line.text.data();
    char* out = append_word(begin, decoded.word);
    out = append_text(out, "  ");
    out = append_text(out, format_name(decoded.format));
    const auto field = [&out](std::string_view name, std::uint32_t value) {
        *out++ = ' ';
        out = append_text(out, name);
        *out++ = '=';
        out = append_decimal(out, value);
    };
    switch (decoded.format) {
    case WordFormat::Delay: field("cycles", decoded.cycles); break;
    case WordFormat::DelayPic:
    case WordFormat::DelayXpic:
        field("a", decoded.a);
        field("b", decoded.b);
        field("c", decoded.c);
        break;
    case WordFormat::Send:
    case WordFormat::SendOff:
        field("words", decoded.count_minus_one + 1);
        field("direction", decoded.direction);
        field("base_word", decoded.base_word);
        break;
    case WordFormat::Opening:
    case WordFormat::Closing:
    case WordFormat::Data: break;
    }
    line.length = static_cast<std::size_t>(out - begin);
    return line;
}

}  // namespace zarn_exchange
