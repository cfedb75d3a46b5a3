// How the tool's messages and help texts word a list of names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zarn_exchange::tool {

// "a", "a or b", "a, b or c" (with `conjunction` "or").
template <typename Text>
[[nodiscard]] std::string join_words(const std::vector<Text>& words, std::string_view conjunction) {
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

}  // namespace zarn_exchange::tool
