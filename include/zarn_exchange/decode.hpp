/// @file
/// Reading instruction words back: which format a word has and its operands,
/// the word rebuilt from them with the encoders, and a one-line text form
/// ("40a0008b  delay cycles=139"). All of it follows the format descriptions
/// of words.hpp.
#pragma once

#include "zarn_exchange/detail/language.hpp"
#ifdef ZARN_EXCHANGE_LANGUAGE_SUPPORTED

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>

#include "zarn_exchange/error.hpp"
#include "zarn_exchange/text.hpp"
#include "zarn_exchange/words.hpp"

namespace zarn_exchange {

namespace detail {

/// Sets the format and operands of `decoded` when its word has this format.
template <WordFormat Format>
[[gnu::always_inline]] constexpr bool decode_as(DecodedWord& decoded) noexcept {
    constexpr WordLayout layout = LAYOUT_OF<Format>;
    if (!layout.matches(decoded.word)) {
        return false;
    }
    decoded.format = Format;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((decoded.*(layout.operands[I].member) = read_operand<Format, I>(decoded.word)), ...);
    }(std::make_index_sequence<layout.operand_count>{});
    return true;
}

template <std::size_t... F>
constexpr void decode_formats(DecodedWord& decoded,
                              std::index_sequence<F...> /*formats*/) noexcept {
    (decode_as<WORD_LAYOUTS[F].format>(decoded) || ...);
}

}  // namespace detail

/// No word matches two formats, so the first layout that matches is the one.
[[nodiscard]] constexpr DecodedWord decode_word(std::uint32_t word) noexcept {
    DecodedWord decoded{.word = word};
    detail::decode_formats(decoded, std::make_index_sequence<WORD_LAYOUTS.size()>{});
    return decoded;
}

/// The operands of a decoded word, in its encoder's order.
[[nodiscard]] constexpr Operands operands_of(const DecodedWord& decoded,
                                             const WordLayout& layout) noexcept {
    Operands values{};
    for (std::size_t i = 0; i < layout.operand_count; ++i) {
        values[i] = decoded.*(layout.operands[i].member);
    }
    return values;
}

/// The word rebuilt from its operands with the encoders (encode_send refuses
/// an operand that does not fit). For every decoded word this gives back the
/// word it was decoded from.
[[nodiscard]] constexpr std::expected<std::uint32_t, ExchangeError>
encode_word(const DecodedWord& decoded) noexcept {
    return visit_format(
        decoded.format,
        [&decoded](auto format) -> std::expected<std::uint32_t, ExchangeError> {
            const Operands values = operands_of(decoded, detail::LAYOUT_OF<format()>);
            if constexpr (format() == WordFormat::Send) {
                return encode_send(values[0], values[1], values[2]);
            } else {
                return encode_format<format()>(values);
            }
        },
        [&decoded]() -> std::expected<std::uint32_t, ExchangeError> { return decoded.word; });
}

/// At least the length of the longest text form below: every operand of a
/// format at its widest.
inline constexpr std::size_t MAX_DECODED_WORD_LENGTH = [] {
    std::size_t longest = 0;
    for (const WordLayout& layout : WORD_LAYOUTS) {
        std::size_t length = WORD_TEXT_LENGTH + 2 + layout.name.size();
        for (std::size_t i = 0; i < layout.operand_count; ++i) {
            length +=
                1 + layout.operands[i].shown_name.size() + 1 + MAX_DECIMAL_LENGTH;  // " name="
        }
        longest = length > longest ? length : longest;
    }
    return longest;
}();

/// "HEX  MNEMONIC OPERANDS", without a line feed:
///
///     41800003  opening
///     40a0008b  delay cycles=139
///     61980000  delay_pic a=51 b=0 c=0
///     7e800001  send words=53 direction=1 base_word=0
[[nodiscard]] constexpr TextLine<MAX_DECODED_WORD_LENGTH>
format_decoded_word(const DecodedWord& decoded) noexcept {
    return detail::text_line<MAX_DECODED_WORD_LENGTH>([&decoded](char* out) {
        out = detail::append_word(out, decoded.word);
        out = detail::append_text(out, "  ");
        out = detail::append_text(out, format_name(decoded.format));
        // By index, as format_name, so that it stays constant under UBSan.
        if (const auto index = static_cast<std::size_t>(decoded.format);
            index < WORD_LAYOUTS.size()) {
            const WordLayout& layout = WORD_LAYOUTS[index];
            for (std::size_t i = 0; i < layout.operand_count; ++i) {
                const OperandLayout& operand = layout.operands[i];
                *out++ = ' ';
                out = detail::append_text(out, operand.shown_name);
                *out++ = '=';
                out = detail::append_decimal(out, decoded.*(operand.member) + operand.shown_offset);
            }
        }
        return out;
    });
}

static_assert(format_decoded_word(decode_word(0x40A0008BU)).view() == "40a0008b  delay cycles=139");

}  // namespace zarn_exchange

#endif  // ZARN_EXCHANGE_LANGUAGE_SUPPORTED
