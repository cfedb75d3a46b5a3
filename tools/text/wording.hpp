// How the tool's messages and help texts word numbers and lists of names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarn_exchange::tool {

// A place in an input as messages name it: "FILE:LINE:COLUMN", without
// "FILE:" where `file` is empty and without ":COLUMN" where `column` is 0.
[[nodiscard]] inline std::string input_place(std::string_view file, std::uint64_t line,
                                             std::uint64_t column = 0) {
    std::string text;
    if (!file.empty()) {
        text.append(file);
        text += ':';
    }
    text += std::to_string(line);
    if (column != 0) {
        text += ':';
        text += std::to_string(column);
    }
    return text;
}

// "a", "a or b", "a, b or c" (with `conjunction` "or"), of any list of
// texts; at compile time too, for the help's texts.
template <typename Words>
[[nodiscard]] constexpr std::string join_words(const Words& words, std::string_view conjunction) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i + 1 == words.size() && i != 0) {
            text += ' ';
            text += conjunction;
            text += ' ';
        } else if (i != 0) {
            text += ", ";
        }
        text += words[i];
    }
    return text;
}

// "a, b, c" (with `separator` ", ").
template <typename Words>
[[nodiscard]] constexpr std::string join(const Words& words, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i != 0) {
            text += separator;
        }
        text += words[i];
    }
    return text;
}

// "1 word", "53 words".
[[nodiscard]] inline std::string plural(std::uint64_t count, std::string_view one,
                                        std::string_view many) {
    return std::to_string(count) + ' ' + std::string(count == 1 ? one : many);
}

// "0 to 2047".
[[nodiscard]] inline std::string range_text(std::int64_t low, std::int64_t high) {
    return std::to_string(low) + " to " + std::to_string(high);
}

}  // namespace zarn_exchange::tool
