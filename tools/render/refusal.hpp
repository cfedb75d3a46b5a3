// What the planner's refusals mean, in the words of the tool's messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zarn_exchange/explain.hpp"

namespace zarn_exchange::tool {

// What a refusal means and the limit it broke, then its rendering:
//   cannot plan 0->1472 (53 words): receiver 1472 is not in the topology
//   (logical 0 to 1471): Tile(1472)
[[nodiscard]] std::string refusal_message(const PlanExplanation& transfer);

// What a refusal means, without its rendering: "sender and receiver are the
// same logical tile"; empty for a refusal that plan assembly cannot give.
[[nodiscard]] std::string refusal_meaning(const PlanExplanation& transfer);

// "count 0 is outside 1 to 4148".
[[nodiscard]] std::string count_refusal(std::uint32_t count);

// The limits a refusal names, as every message and explanation words them:
// "outside 1 to 4148" (the count), "outside 0 to 255" (the start delay) and
// "not in the topology (logical 0 to 1471)".
[[nodiscard]] std::string outside_count_range();
[[nodiscard]] std::string outside_sender_delay_range();
[[nodiscard]] std::string not_in_topology(std::size_t topology_tiles);

// "receiver 1472 is not in the topology (logical 0 to 1471)".
[[nodiscard]] std::string missing_tile(std::string_view role, std::uint16_t logical,
                                       std::size_t topology_tiles);

// " (logical 0 to 1471)", or ", which has no tiles".
[[nodiscard]] std::string topology_extent(std::size_t topology_tiles);

}  // namespace zarn_exchange::tool
