/*
 * Finds the known name closest to a mistyped one and words the message that offers it.
 * not_a_choice calls did_you_mean, which asks nearest_name, which ranks names by edit_distance.
 * Finding none travels up as an empty optional, then as an empty string.
 */
#include "text/suggest.hpp"

#include <algorithm>

#include "text/escape.hpp"
#include "text/wording.hpp"

namespace zarn_exchange::tool {

std::size_t edit_distance(std::string_view a, std::string_view b) {
    const auto same = [](char x, char y) { return folded_case(x) == folded_case(y); };
    // Three rows of the table are enough: the swap looks two rows back.
    std::vector<std::size_t> before(b.size() + 1);
    std::vector<std::size_t> previous(b.size() + 1);
    std::vector<std::size_t> current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t replace = previous[j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
            // For "explian" and "explain", i = 6 and j = 6 match "ia" with "ai": before[4] + 1 =
            // 1.
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1])) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        // Leaves row i - 1 in before and row i in previous; current gets the oldest row, to be
        // overwritten.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::optional<std::string_view> nearest_name(std::string_view typed,
                                             const std::vector<std::string_view>& known) {
    const std::size_t allowed = std::max<std::size_t>(1, typed.size() / 3);
    std::optional<std::string_view> best;
    // One past the limit: 7 letters allow 7 / 3 = 2 edits, so a distance of 3 is not below the
    // starting 3.
    std::size_t best_distance = allowed + 1;
    bool tied = false;
    for (const std::string_view name : known) {
        // A prefix of two or more letters counts as one edit however much is missing, so "pl"
        // finds "plan"; unlike edit_distance, this test minds case.
        const std::size_t distance =
            typed.size() >= 2 && name.starts_with(typed) ? 1 : edit_distance(typed, name);
        if (distance < best_distance) {
            best = name;
            best_distance = distance;
            tied = false;
        } else if (distance == best_distance && best && *best != name) {
            // A name listed twice does not tie with itself, and a closer name found later clears
            // the tie.
            tied = true;
        }
    }
    return tied ? std::nullopt : best;
}

std::string did_you_mean(std::string_view typed, const std::vector<std::string_view>& known,
                         char mark, std::string_view prefix) {
    const auto nearest = nearest_name(typed, known);
    if (!nearest) {
        return {};
    }
    // Qualified: with <iomanip> in the same unit, std::quoted would win by ADL.
    return "; did you mean " + tool::quoted(std::string(prefix) + std::string(*nearest), mark) +
           "?";
}

std::string takes_text(const std::vector<std::string_view>& choices) {
    return "It takes " + join_words(choices, "or") + '.';
}

std::string not_a_choice(std::string_view value, const std::vector<std::string_view>& choices) {
    return tool::quoted(value, '\'') + " is not one of its values" + did_you_mean(value, choices) +
           '\n' + takes_text(choices);
}

}  // namespace zarn_exchange::tool
