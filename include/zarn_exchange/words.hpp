/// @file
/// The instruction words that plans are made of. Each format is described once,
/// as its fixed bits and its operand fields; the encoders, the decoder and the
/// text forms are all built from these descriptions, and the claims about them
/// (no field overlaps another or the fixed bits, no word has two formats) are
/// checked at compile time below.
#pragma once

#include "zarn_exchange/detail/language.hpp"
#ifdef ZARN_EXCHANGE_LANGUAGE_SUPPORTED

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>

#include "zarn_exchange/error.hpp"

namespace zarn_exchange {

/// The two fixed words of every plan: the first word of the sender's program
/// (and the second of the receiver's), and the last word before the zero fill.
///@{
inline constexpr std::uint32_t OPENING_WORD = 0x41800003;
inline constexpr std::uint32_t CLOSING_WORD = 0x43A00000;
///@}

/// The format of an instruction word, each with its encoder; Data has none.
enum class WordFormat : std::uint8_t {
    Opening,    ///< OPENING_WORD
    Closing,    ///< CLOSING_WORD
    Delay,      ///< delay(cycles)
    DelayPic,   ///< delay_pic(a, b, c)
    DelayXpic,  ///< delay_xpic(a, b, c)
    Send,       ///< encode_send(count_minus_one, direction, base_word)
    SendOff,    ///< send_off(count_minus_one, direction, base_word)
    Data,       ///< any other word
};

/// A word and its operands, as decode_word reads them. Only the operands of
/// its format are set; the others stay 0. A Data word keeps only `word`.
struct DecodedWord {
    std::uint32_t word = 0;                ///< the word as it was read
    WordFormat format = WordFormat::Data;  ///< the format whose layout matches it, else Data
    std::uint32_t cycles = 0;              ///< Delay
    ///@{
    std::uint32_t a = 0, b = 0, c = 0;  ///< DelayPic, DelayXpic
    ///@}
    std::uint32_t count_minus_one = 0;  ///< Send, SendOff
    std::uint32_t direction = 0;        ///< Send, SendOff
    std::uint32_t base_word = 0;        ///< Send, SendOff
    /// Equal when all members are.
    friend constexpr bool operator==(const DecodedWord&, const DecodedWord&) = default;
};

/// `width` bits of a word from bit `shift` up, holding the operand's bits from
/// `operand_shift` up.
struct BitField {
    std::uint32_t shift = 0;          ///< the field's lowest bit in the word
    std::uint32_t width = 0;          ///< 1 to 31
    std::uint32_t operand_shift = 0;  ///< the lowest bit of the operand that it holds

    /// The field's bits in the word.
    [[nodiscard]] constexpr std::uint32_t mask() const noexcept {
        return ((std::uint32_t{1} << width) - 1) << shift;
    }
};

/// An operand of a format, held in one bit field or split over two.
struct OperandLayout {
    std::string_view name;  ///< as the encoder's argument and DecodedWord's member
    std::uint32_t DecodedWord::*member = nullptr;  ///< where DecodedWord holds it
    std::array<BitField, 2> fields{};              ///< its low bits first
    std::size_t field_count = 1;                   ///< 1 or 2
    /// How text shows it: a send's `count_minus_one` reads as `words`, one more.
    ///@{
    std::string_view shown_name = name;
    std::uint32_t shown_offset = 0;
    ///@}

    /// The bits of all its fields in the word.
    [[nodiscard]] constexpr std::uint32_t mask() const noexcept {
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < field_count; ++i) {
            bits |= fields[i].mask();
        }
        return bits;
    }
    /// The largest value the operand's fields hold whole.
    [[nodiscard]] constexpr std::uint32_t max() const noexcept {
        std::uint32_t width = 0;
        for (std::size_t i = 0; i < field_count; ++i) {
            width += fields[i].width;
        }
        return (std::uint32_t{1} << width) - 1;
    }
};

/// The most operands a format has.
inline constexpr std::size_t MAX_OPERANDS = 3;
/// The operands of a word in its encoder's order; those past its format's are 0.
using Operands = std::array<std::uint32_t, MAX_OPERANDS>;

/// A format: its fixed bits and its operands, in the order its encoder takes
/// them. Every bit outside the operand fields is fixed.
struct WordLayout {
    WordFormat format = WordFormat::Data;                ///< also its index in WORD_LAYOUTS
    std::string_view name;                               ///< the mnemonic
    std::uint32_t fixed_bits = 0;                        ///< the word's bits outside the fields
    std::array<OperandLayout, MAX_OPERANDS> operands{};  ///< the first operand_count are used
    std::size_t operand_count = 0;                       ///< 0 to MAX_OPERANDS

    /// The bits of all its operands' fields.
    [[nodiscard]] constexpr std::uint32_t operand_mask() const noexcept {
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < operand_count; ++i) {
            bits |= operands[i].mask();
        }
        return bits;
    }
    /// The fixed bits' places: every bit outside the operand fields.
    [[nodiscard]] constexpr std::uint32_t fixed_mask() const noexcept { return ~operand_mask(); }
    /// Whether `word` has this format: its bits outside the fields are the fixed bits.
    [[nodiscard]] constexpr bool matches(std::uint32_t word) const noexcept {
        return (word & fixed_mask()) == fixed_bits;
    }
};

namespace detail {
constexpr OperandLayout operand(std::string_view name, std::uint32_t DecodedWord::*member,
                                BitField field) noexcept {
    return {
        .name = name, .member = member, .fields = {field}, .field_count = 1, .shown_name = name};
}
}  // namespace detail

/// OPENING_WORD, with no operands.
inline constexpr WordLayout OPENING_LAYOUT{
    .format = WordFormat::Opening, .name = "opening", .fixed_bits = OPENING_WORD};

/// CLOSING_WORD, with no operands.
inline constexpr WordLayout CLOSING_LAYOUT{
    .format = WordFormat::Closing, .name = "closing", .fixed_bits = CLOSING_WORD};

/// Bits 31..19 fixed at 0x814; cycles in bits 18..0.
inline constexpr WordLayout DELAY_LAYOUT{
    .format = WordFormat::Delay,
    .name = "delay",
    .fixed_bits = 0x40A00000,
    .operands = {detail::operand("cycles", &DecodedWord::cycles, {.shift = 0, .width = 19})},
    .operand_count = 1,
};

/// Bits 31..26 fixed at 011000; a in 25..19, b in 18, c in 17..0.
inline constexpr WordLayout DELAY_PIC_LAYOUT{
    .format = WordFormat::DelayPic,
    .name = "delay_pic",
    .fixed_bits = 0x60000000,
    .operands = {detail::operand("a", &DecodedWord::a, {.shift = 19, .width = 7}),
                 detail::operand("b", &DecodedWord::b, {.shift = 18, .width = 1}),
                 detail::operand("c", &DecodedWord::c, {.shift = 0, .width = 18})},
    .operand_count = 3,
};

/// Bits 31..26 fixed at 011001; a in 25..14, b in 13, c in 12..0.
inline constexpr WordLayout DELAY_XPIC_LAYOUT{
    .format = WordFormat::DelayXpic,
    .name = "delay_xpic",
    .fixed_bits = 0x64000000,
    .operands = {detail::operand("a", &DecodedWord::a, {.shift = 14, .width = 12}),
                 detail::operand("b", &DecodedWord::b, {.shift = 13, .width = 1}),
                 detail::operand("c", &DecodedWord::c, {.shift = 0, .width = 13})},
    .operand_count = 3,
};

// The operands of both send formats, in the encoders' order: the count of
// words less one, the direction code, the base word.
namespace detail {
constexpr OperandLayout words_operand(std::array<BitField, 2> fields, std::size_t count) noexcept {
    return {.name = "count_minus_one",
            .member = &DecodedWord::count_minus_one,
            .fields = fields,
            .field_count = count,
            .shown_name = "words",
            .shown_offset = 1};
}
}  // namespace detail

/// Bits 31..27 fixed at 01111; count_minus_one in 26..21, base_word in 20..3,
/// direction in 2..0. A send carries at most 64 words.
inline constexpr WordLayout SEND_LAYOUT{
    .format = WordFormat::Send,
    .name = "send",
    .fixed_bits = 0x78000000,
    .operands = {detail::words_operand({BitField{.shift = 21, .width = 6}}, 1),
                 detail::operand("direction", &DecodedWord::direction, {.shift = 0, .width = 3}),
                 detail::operand("base_word", &DecodedWord::base_word, {.shift = 3, .width = 18})},
    .operand_count = 3,
};

/// The continuation of a send. Bits 31..27 fixed at 01110 and bit 20 at 0; a
/// 12-bit count_minus_one split around it (bits 5..0 in 26..21, bits 11..6 in
/// 19..14), an 11-bit base_word in 13..3, direction in 2..0.
inline constexpr WordLayout SEND_OFF_LAYOUT{
    .format = WordFormat::SendOff,
    .name = "send_off",
    .fixed_bits = 0x70000000,
    .operands = {detail::words_operand({BitField{.shift = 21, .width = 6},
                                        BitField{.shift = 14, .width = 6, .operand_shift = 6}},
                                       2),
                 detail::operand("direction", &DecodedWord::direction, {.shift = 0, .width = 3}),
                 detail::operand("base_word", &DecodedWord::base_word, {.shift = 3, .width = 11})},
    .operand_count = 3,
};

/// Every format but Data, indexed by WordFormat.
inline constexpr std::array<WordLayout, 7> WORD_LAYOUTS{
    OPENING_LAYOUT,    CLOSING_LAYOUT, DELAY_LAYOUT,    DELAY_PIC_LAYOUT,
    DELAY_XPIC_LAYOUT, SEND_LAYOUT,    SEND_OFF_LAYOUT,
};

/// The layout of a format; null for Data, which has none.
[[nodiscard]] constexpr const WordLayout* word_layout(WordFormat format) noexcept {
    const auto index = static_cast<std::size_t>(format);
    return index < WORD_LAYOUTS.size() ? &WORD_LAYOUTS[index] : nullptr;
}

/// "opening", "closing", "delay", "delay_pic", "delay_xpic", "send", "send_off", "data".
/// By index, not by word_layout's pointer: GCC's UBSan instrumentation makes a
/// pointer's comparison with null no constant expression.
[[nodiscard]] constexpr std::string_view format_name(WordFormat format) noexcept {
    const auto index = static_cast<std::size_t>(format);
    return index < WORD_LAYOUTS.size() ? WORD_LAYOUTS[index].name : "data";
}

namespace detail {

[[nodiscard]] constexpr bool fields_apart(const WordLayout& layout) noexcept {
    std::uint32_t taken = 0;
    for (std::size_t i = 0; i < layout.operands.size(); ++i) {
        const OperandLayout& operand = layout.operands[i];
        if ((i < layout.operand_count) != !operand.name.empty() ||
            (i < layout.operand_count) != (operand.member != nullptr)) {
            return false;  // operand_count must count exactly the operands described
        }
        if (i >= layout.operand_count) {
            continue;
        }
        for (std::size_t j = 0; j < operand.field_count; ++j) {
            const BitField& field = operand.fields[j];
            if (field.width == 0 || field.width > 31 || field.shift + field.width > 32 ||
                (field.mask() & taken) != 0) {
                return false;
            }
            taken |= field.mask();
        }
    }
    return (layout.fixed_bits & taken) == 0;
}

/// Two formats share a word only when their fixed bits agree wherever both
/// have fixed bits.
[[nodiscard]] constexpr bool formats_apart(const WordLayout& one,
                                           const WordLayout& other) noexcept {
    return ((one.fixed_bits ^ other.fixed_bits) & one.fixed_mask() & other.fixed_mask()) != 0;
}

[[nodiscard]] constexpr bool layouts_sound() noexcept {
    for (std::size_t i = 0; i < WORD_LAYOUTS.size(); ++i) {
        const WordLayout& layout = WORD_LAYOUTS[i];
        const bool bit_31_clear = (layout.fixed_mask() & 0x80000000U) != 0 &&
                                  (layout.fixed_bits & 0x80000000U) == 0;
        if (static_cast<std::size_t>(layout.format) != i || !fields_apart(layout) ||
            !bit_31_clear) {
            return false;
        }
        for (std::size_t j = i + 1; j < WORD_LAYOUTS.size(); ++j) {
            if (!formats_apart(layout, WORD_LAYOUTS[j])) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace detail

// No field overlaps another or the fixed bits, bit 31 is fixed at 0, and no
// word matches two formats, so a word's format never depends on the order in
// which the formats are tried.
static_assert(detail::layouts_sound());

// The same operations for a format known at compile time: every shift and
// mask a constant, as fast as writing them out by hand.
namespace detail {

template <WordFormat Format>
inline constexpr WordLayout LAYOUT_OF = WORD_LAYOUTS[static_cast<std::size_t>(Format)];

template <WordFormat Format, std::size_t Operand>
inline constexpr std::uint32_t OPERAND_MAX = LAYOUT_OF<Format>.operands[Operand].max();

template <WordFormat Format, std::size_t Operand>
[[nodiscard]] constexpr std::uint32_t place_operand(std::uint32_t value) noexcept {
    constexpr OperandLayout operand = LAYOUT_OF<Format>.operands[Operand];
    constexpr BitField low = operand.fields[0];
    std::uint32_t bits = ((value >> low.operand_shift) << low.shift) & low.mask();
    if constexpr (operand.field_count > 1) {
        constexpr BitField high = operand.fields[1];
        bits |= ((value >> high.operand_shift) << high.shift) & high.mask();
    }
    return bits;
}

template <WordFormat Format, std::size_t Operand>
[[nodiscard]] constexpr std::uint32_t read_operand(std::uint32_t word) noexcept {
    constexpr OperandLayout operand = LAYOUT_OF<Format>.operands[Operand];
    constexpr BitField low = operand.fields[0];
    std::uint32_t value = ((word & low.mask()) >> low.shift) << low.operand_shift;
    if constexpr (operand.field_count > 1) {
        constexpr BitField high = operand.fields[1];
        value |= ((word & high.mask()) >> high.shift) << high.operand_shift;
    }
    return value;
}

}  // namespace detail

/// The word of a format from its operands, in its encoder's order; operand
/// bits beyond a field are dropped.
template <WordFormat Format>
[[nodiscard]] constexpr std::uint32_t encode_format(const Operands& values) noexcept {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (detail::LAYOUT_OF<Format>.fixed_bits | ... |
                detail::place_operand<Format, I>(values[I]));
    }(std::make_index_sequence<detail::LAYOUT_OF<Format>.operand_count>{});
}

/// Calls `visit` with std::integral_constant<WordFormat, F> for the format F
/// that `format` names, so that it can use the compile-time operations; Data,
/// which has no layout, gives `otherwise`.
template <typename Visit, typename Otherwise>
constexpr auto visit_format(WordFormat format, Visit&& visit, Otherwise&& otherwise) {
    using enum WordFormat;
    switch (format) {
    case Opening: return visit(std::integral_constant<WordFormat, Opening>{});
    case Closing: return visit(std::integral_constant<WordFormat, Closing>{});
    case Delay: return visit(std::integral_constant<WordFormat, Delay>{});
    case DelayPic: return visit(std::integral_constant<WordFormat, DelayPic>{});
    case DelayXpic: return visit(std::integral_constant<WordFormat, DelayXpic>{});
    case Send: return visit(std::integral_constant<WordFormat, Send>{});
    case SendOff: return visit(std::integral_constant<WordFormat, SendOff>{});
    case Data: break;
    }
    return otherwise();
}

/// The counts a single transfer may carry.
///@{
inline constexpr std::uint32_t MIN_COUNT = 1;
inline constexpr std::uint32_t MAX_COUNT = 4148;
///@}

// The encoders below never fail: operand bits beyond a field are dropped.

/// The delay word of `cycles` (DELAY_LAYOUT).
[[nodiscard]] constexpr std::uint32_t delay(std::uint32_t cycles) noexcept {
    return encode_format<WordFormat::Delay>({cycles});
}

/// The delay_pic word of `a`, `b` and `c` (DELAY_PIC_LAYOUT).
[[nodiscard]] constexpr std::uint32_t delay_pic(std::uint32_t a, std::uint32_t b,
                                                std::uint32_t c) noexcept {
    return encode_format<WordFormat::DelayPic>({a, b, c});
}

/// The delay_xpic word of `a`, `b` and `c` (DELAY_XPIC_LAYOUT).
[[nodiscard]] constexpr std::uint32_t delay_xpic(std::uint32_t a, std::uint32_t b,
                                                 std::uint32_t c) noexcept {
    return encode_format<WordFormat::DelayXpic>({a, b, c});
}

/// The send-off word of the words after a send's first packet (SEND_OFF_LAYOUT).
[[nodiscard]] constexpr std::uint32_t
send_off(std::uint32_t count_minus_one, std::uint32_t direction, std::uint32_t base_word) noexcept {
    return encode_format<WordFormat::SendOff>({count_minus_one, direction, base_word});
}

/// The send word refuses, rather than masks, an operand that does not fit:
/// the count first, then the direction, then the base word.
[[nodiscard]] constexpr std::expected<std::uint32_t, ExchangeError>
encode_send(std::uint32_t count_minus_one, std::uint32_t direction,
            std::uint32_t base_word) noexcept {
    const Operands operands{count_minus_one, direction, base_word};
    const bool too_wide = [&]<std::size_t... I>(std::index_sequence<I...>) {
        return ((operands[I] > detail::OPERAND_MAX<WordFormat::Send, I>) || ...);
    }(std::make_index_sequence<detail::LAYOUT_OF<WordFormat::Send>.operand_count>{});
    if (too_wide) {
        return std::unexpected(ExchangeError::Schedule{ExchangeError::SEND_INSTRUCTION_OPERAND});
    }
    return encode_format<WordFormat::Send>(operands);
}

/// Count(count) for a count outside MIN_COUNT to MAX_COUNT.
[[nodiscard]] constexpr std::expected<void, ExchangeError>
validate_count(std::uint32_t count) noexcept {
    if (count < MIN_COUNT || count > MAX_COUNT) {
        return std::unexpected(ExchangeError::Count{count});
    }
    return {};
}

}  // namespace zarn_exchange

#endif  // ZARN_EXCHANGE_LANGUAGE_SUPPORTED
