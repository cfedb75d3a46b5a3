// What a plan is made of, as the tool shows it: the library's explanation of
// a request (Topology::explain) in words and in JSON.
#pragma once

#include "text/output_buffer.hpp"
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

}  // namespace zarn_exchange::tool
