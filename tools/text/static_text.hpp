// Texts made by the compiler: a help text that names a constant ("0 to
// 65535") is written from the constant at build time and kept in the
// program's read-only data, so that nothing is put together when the tool
// starts, and the text still follows the constant.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "zarn_exchange/text.hpp"

namespace zarn_exchange::tool {

// Not `detail`, which in this namespace the library's own stands for.
namespace static_text_parts {

// The length of what `make` makes: in a function of its own, so that the
// text made is freed within the one evaluation, as Clang requires.
template <typename Make>
[[nodiscard]] constexpr std::size_t length_made(Make make) {
    return make().size();
}

template <auto Make>
inline constexpr auto STATIC_CHARACTERS = [] {
    std::array<char, length_made(Make)> characters{};
    const std::string text = Make();
    std::copy(text.begin(), text.end(), characters.begin());
    return characters;
}();

}  // namespace static_text_parts

// The text that `Make`, a lambda without captures that returns a
// std::string, makes at compile time:
//   static_text<[] { return "0 to " + decimal_text(MAX_TILE_ARGUMENT); }>
template <auto Make>
inline constexpr std::string_view static_text{static_text_parts::STATIC_CHARACTERS<Make>.data(),
                                              static_text_parts::STATIC_CHARACTERS<Make>.size()};

// A number in decimal, as the library writes it, for a text made at compile
// time; one beyond the library's 32 bits does not compile.
[[nodiscard]] constexpr std::string decimal_text(std::uint64_t value) {
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        throw std::out_of_range("decimal_text: more than 32 bits");
    }
    return std::string(format_decimal(static_cast<std::uint32_t>(value)).view());
}

}  // namespace zarn_exchange::tool
