// What a plan is made of, as the tool shows it: the library's explanation of
// a request (Topology::explain) in words and in JSON.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/output_buffer.hpp"
#include "zarn_exchange/check.hpp"
#include "zarn_exchange/explain.hpp"

namespace zarn_exchange::tool {

// The readable account after the text line: tiles, route, timing, the
// count's split and schedule, and both rows decoded with where each word
// and operand comes from; for a refusal, what was found before it.
void write_explanation(OutputBuffer& out, const PlanExplanation& transfer);

// The plan's JSON object with what the explanation holds besides: the
// tiles' rows and positions, the route, how the rows were laid out and both
// rows decoded for a plan; the values found before a refusal, and the limit
// it broke.
void write_explained_json(OutputBuffer& out, const PlanExplanation& transfer);

// A word's role as the JSON explanation names it: "start_delay", "lead".
[[nodiscard]] std::string_view role_name(WordRole role) noexcept;
// The same as the text explanation says it: "start delay", "lead word".
[[nodiscard]] std::string_view role_note(WordRole role) noexcept;

// The rules of the timing the text explanation gives: "111 - mux time" (the
// sender delay) and "4 - sender delay - count" (the trailing delay).
[[nodiscard]] std::string sender_delay_rule();
[[nodiscard]] std::string trailing_delay_rule();

// Where the explanation says a word of a plan comes from: the rule of a
// start or trailing delay, the operands' rules of a schedule word
// ("a = receiver phase + 51"); empty for the words it gives no rule.
[[nodiscard]] std::string word_rule(const PlanExplanation& transfer, PlanRow row, std::size_t word);

}  // namespace zarn_exchange::tool
