// Telling well-formed UTF-8 from other bytes, for the outputs that must stay
// valid UTF-8 (JSON, SVG) and the messages that show names as written. File
// names and arguments are bytes: any of them may come in that is not UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zarn_exchange::tool {

struct Utf8Sequence {
    std::size_t length = 0;  // 1 to 4; 0 when the bytes there are not well-formed UTF-8
    std::uint32_t code_point = 0;
};

// The character that starts at `at`. Overlong forms, surrogates, code points
// above U+10FFFF and sequences cut short are not well-formed.
[[nodiscard]] constexpr Utf8Sequence utf8_sequence_at(std::string_view text,
                                                      std::size_t at) noexcept {
    const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) {
        return {1, lead};
    }
    std::size_t length = 0;
    std::uint32_t code_point = 0;
    // The range of the second byte narrows where a wider lead would allow
    // overlong forms (E0, F0), surrogates (ED) or code points past U+10FFFF (F4).
    std::uint8_t second_low = 0x80;
    std::uint8_t second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0FU;
        second_low = lead == 0xE0 ? 0xA0 : 0x80;
        second_high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07U;
        second_low = lead == 0xF0 ? 0x90 : 0x80;
        second_high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {};
    }
    if (text.size() - at < length) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t next = byte(at + i);
        const std::uint8_t low = i == 1 ? second_low : std::uint8_t{0x80};
        const std::uint8_t high = i == 1 ? second_high : std::uint8_t{0xBF};
        if (next < low || next > high) {
            return {};
        }
        code_point = (code_point << 6U) | (next & 0x3FU);
    }
    return {length, code_point};
}

static_assert(utf8_sequence_at("\xc3\xa9", 0).code_point == 0xE9);
static_assert(utf8_sequence_at("\xf4\x8f\xbf\xbf", 0).code_point == 0x10FFFF);
static_assert(utf8_sequence_at("\xc0\xaf", 0).length == 0);      // overlong '/'
static_assert(utf8_sequence_at("\xed\xa0\x80", 0).length == 0);  // a surrogate
static_assert(utf8_sequence_at("\xe2\x82", 0).length == 0);      // cut short

}  // namespace zarn_exchange::tool
