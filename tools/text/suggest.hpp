// The name a user most likely meant when they typed one the tool does not
// know, as git and the LLVM tools suggest it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>


namespace zarn_exchange::tool {

// Names and values are ASCII; a letter in either case is the same letter:
// the tool takes --format JSON as json, and suggests 'plan' for PLAN.
[[nodiscard]] constexpr char folded_case(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] constexpr bool same_in_any_case(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return folded_case(x) == folded_case(y);
           });
}

// Edits (insert, delete, replace, or swap two neighbours) from `a` to `b`,
// in any case: "explian" is one edit from "explain", "PLAN" none from "plan".
[[nodiscard]] std::size_t edit_distance(std::string_view a, std::string_view b);

// The known name closest to `typed`, when one is close enough to be a typo
// of it (at most a third of its letters off, and at least one) or starts
// with it; none when two are equally close.
[[nodiscard]] std::optional<std::string_view>
nearest_name(std::string_view typed, const std::vector<std::string_view>& known);

// "; did you mean 'plan'?" after a message about `typed`, when one of `known`
// is close to it; else nothing. The name goes between two `mark`s, after
// `prefix` ("--" for an option typed without its dashes).
[[nodiscard]] std::string did_you_mean(std::string_view typed,
                                       const std::vector<std::string_view>& known, char mark = '\'',
                                       std::string_view prefix = {});

// "It takes text or json.": the values of a choice, a message's last line.
[[nodiscard]] std::string takes_text(const std::vector<std::string_view>& choices);

// A value given for a choice that is none of `choices`, as messages say it:
//   'JSNO' is not one of its values; did you mean 'json'?
//   It takes text or json.
[[nodiscard]] std::string not_a_choice(std::string_view value,
                                       const std::vector<std::string_view>& choices);

}  // namespace zarn_exchange::tool
