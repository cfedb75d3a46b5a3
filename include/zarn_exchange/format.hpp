/// @file
/// The text form of a plan, as the report and the tools print it:
///
///     0(0)->1(2) sender=[41800003, 40a0008b, ...] receiver=[00000001, ...]
///
/// Formatting writes into fixed buffers: no allocation, no I/O. The text of a
/// word or a number alone is text.hpp's.
#pragma once

#include "zarn_exchange/detail/language.hpp"
#ifdef ZARN_EXCHANGE_LANGUAGE_SUPPORTED

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zarn_exchange/plan.hpp"
#include "zarn_exchange/text.hpp"

namespace zarn_exchange {

/// "[" + nine words separated by ", " + "]".
inline constexpr std::size_t ROW_TEXT_LENGTH =
    2 + ROW_WORDS * WORD_TEXT_LENGTH + (ROW_WORDS - 1) * 2;

/// What heads each row on a transfer line; the tool's decode reads them back.
///@{
inline constexpr std::string_view SENDER_ROW_LABEL = "sender=";
inline constexpr std::string_view RECEIVER_ROW_LABEL = "receiver=";
///@}

/// The longest transfer line: four 5-digit tile numbers, the literals, two
/// rows and the line feed.
inline constexpr std::size_t MAX_TRANSFER_LINE_LENGTH =
    std::size_t{4} * 5 + std::string_view("()->() sender= receiver=\n").size() +
    2 * ROW_TEXT_LENGTH;

namespace detail {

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

/// "S(s)->R(r) sender=[...] receiver=[...]" and a line feed, written at `out`:
/// room for MAX_TRANSFER_LINE_LENGTH bytes is needed.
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

}  // namespace detail

/// "[41800003, 40a0008b, ...]": always ROW_TEXT_LENGTH bytes.
[[nodiscard]] constexpr TextLine<ROW_TEXT_LENGTH> format_row(const Row& row) noexcept {
    return detail::text_line<ROW_TEXT_LENGTH>(
        [&row](char* out) { return detail::append_row(out, row); });
}

/// "S(s)->R(r) sender=[...] receiver=[...]" and a line feed.
[[nodiscard]] constexpr TextLine<MAX_TRANSFER_LINE_LENGTH>
format_transfer_line(std::uint16_t sender_logical, std::uint16_t sender_physical,
                     std::uint16_t receiver_logical, std::uint16_t receiver_physical,
                     const Plan& plan) noexcept {
    return detail::text_line<MAX_TRANSFER_LINE_LENGTH>([&](char* out) {
        return detail::append_transfer_line(out, sender_logical, sender_physical, receiver_logical,
                                            receiver_physical, plan);
    });
}

static_assert(format_row(Row{0x1U, 0xABCDEF01U}).view() ==
              "[00000001, abcdef01, 00000000, 00000000, 00000000, 00000000, 00000000, 00000000, "
              "00000000]");

}  // namespace zarn_exchange

#endif  // ZARN_EXCHANGE_LANGUAGE_SUPPORTED
