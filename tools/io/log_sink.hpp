// The tool's diagnostic sink: the library's events as lines on standard
// error, with their fields:
//
//   DEBUG zarn_exchange: assembled point-to-point exchange sender_logical=0 receiver_logical=1 count=53
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/static_text.hpp"
#include "text/suggest.hpp"
#include "zarn_exchange/diagnostics.hpp"

namespace zarn_exchange::tool {

// The names of the levels in lower case, one after the other.
[[nodiscard]] constexpr std::string level_choice_letters() {
    std::string letters;
    for (const std::string_view name : diagnostics::LEVEL_NAMES) {
        for (const char c : name) {
            letters += folded_case(c);
        }
    }
    return letters;
}

// What LEVEL_CHOICES are views of.
inline constexpr std::string_view LEVEL_CHOICE_LETTERS =
    static_text<[] { return level_choice_letters(); }>;

// The levels as --log and ZARN_LOG name them: "off", "error", ... "trace".
inline constexpr auto LEVEL_CHOICES = [] {
    std::array<std::string_view, diagnostics::LEVEL_NAMES.size()> choices{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        choices[i] = LEVEL_CHOICE_LETTERS.substr(at, diagnostics::LEVEL_NAMES[i].size());
        at += choices[i].size();
    }
    return choices;
}();

// One of LEVEL_CHOICES, in any case.
[[nodiscard]] std::optional<diagnostics::Level> parse_level(std::string_view text) noexcept;

class StderrSink final : public diagnostics::Sink {
public:
    explicit StderrSink(diagnostics::Level level) noexcept : level_(level) {}
    [[nodiscard]] diagnostics::Level max_level() const noexcept override { return level_; }
    void record(const diagnostics::Event& event) noexcept override;

private:
    diagnostics::Level level_;
};

}  // namespace zarn_exchange::tool
