// What `check` says of each plan it reads, as a text line or a JSON object:
// whether rows are exactly their request's plan (or the first word that is
// not, with the part the planner gives that word), whether a refusal is the
// planner's, which pairs of tiles bare rows are the plan of, and where rows
// are no plan at all. The values come from the library; nothing is worked
// out here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/output_buffer.hpp"
#include "zarn_exchange/check.hpp"
#include "zarn_exchange/explain.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange::tool {

// Where an answer's input is: the file as messages name it ("<stdin>") and
// as it was given (the JSON "file", as batch's), and the line where the
// plan, refusal or record begins.
struct CheckPlace {
    std::string_view file;
    std::string_view given;
    std::uint64_t line = 0;
};

// A physical tile the input gives that the topology does not.
struct PhysicalMismatch {
    PlanRow tile = PlanRow::Sender;  // the sender's or the receiver's
    std::uint16_t logical = 0;
    std::uint16_t given = 0;
    std::uint16_t physical = 0;  // the topology's
};

// Rows with their request, held against its plan.
struct PlanVerdict {
    Request request{};       // the count: the input's, else the one the rows carry
    bool count_given = false;  // the input gave the count
    // The physical tiles the input gives, sender's and receiver's, if any.
    std::optional<std::uint16_t> sender_physical;
    std::optional<std::uint16_t> receiver_physical;
    std::vector<PhysicalMismatch> mismatches;
    // None where the rows carry no count and the input gives none.
    std::optional<PlanCheck> check;
    // The request's, for the words of a difference.
    std::optional<PlanExplanation> explanation;
    Plan plan{};
    PlanReading reading{};
};

// A refusal held against the planner's answer to its request, at the count
// the input gives or one the planner accepts.
struct RefusalVerdict {
    std::uint16_t sender_logical = 0;
    std::uint16_t receiver_logical = 0;
    std::optional<std::uint32_t> count;  // the input's
    std::string_view rendering;          // the input's
    std::optional<ExchangeError> planner;  // the planner's refusal; none: it plans the request
};

// Bare rows and the pairs of a topology whose plan they are.
struct RowsIdentified {
    Identification identification{};
    std::span<const LogicalPair> pairs;  // the first of them
    std::string_view topology;           // "K410", as messages name it
    Plan plan{};
};

// The pairs an identification names.
inline constexpr std::size_t PAIRS_NAMED = 4;

// The verdicts, from what the input gives and what the topology says.
//
// Rows with their request: `rows` holds the request's tiles (not its count),
// the physical tiles the input gives and the plan; `count` is the input's, if
// it gives one. Adds the rows' reading, the physical tiles that are not the
// topology's and the check, at `count` or else the count the rows carry, with
// the request's explanation where the rows are not its plan.
[[nodiscard]] PlanVerdict hold_to_plan(const Topology& topology, PlanVerdict rows,
                                       std::optional<std::uint32_t> count);
// A refusal, with the planner's answer to its request at the count the input
// gives; a refusal line carries none, so Count(N) is held at N words and any
// other at a count the planner accepts, as the planner checks the count
// before anything else.
[[nodiscard]] RefusalVerdict hold_to_planner(const Topology& topology, RefusalVerdict refusal);
// Bare rows and the pairs of `index` whose plan they are, the first of them
// written into `room` (PAIRS_NAMED of them, as check names them).
[[nodiscard]] RowsIdentified identify_rows(const PairIndex& index, const Plan& plan,
                                           std::span<LogicalPair> room, std::string_view topology);

// What check says after its answers when it read none, and when the planner
// disagrees with any ("FILE:LINE" of the first).
inline constexpr std::string_view NOTHING_TO_CHECK =
    "read no plan, refusal or record: there is nothing to check";
[[nodiscard]] std::string disagreement_message(std::uint64_t disagreements, std::uint64_t answers,
                                               std::string_view first);

[[nodiscard]] bool agrees(const PlanVerdict& verdict) noexcept;
[[nodiscard]] bool agrees(const RefusalVerdict& verdict);
[[nodiscard]] bool agrees(const RowsIdentified& rows) noexcept;

// Why rows are no plan, from the first word no plan holds where it stands:
//   sender word 2 is 40a00035 (delay cycles=53) where a send word must be
[[nodiscard]] std::string malformation_text(const Plan& plan, const PlanReading& reading);

// One line each, after "FILE:LINE: ":
//   0->1 (53 words): exactly its plan
//   0->1 (53 words): sender word 1 is 40a0008c (delay cycles=140), its plan has
//   40a0008b (delay cycles=139), the start delay: 111 - mux time
void write_check_line(OutputBuffer& out, const CheckPlace& place, const PlanVerdict& verdict);
void write_check_line(OutputBuffer& out, const CheckPlace& place, const RefusalVerdict& verdict);
void write_check_line(OutputBuffer& out, const CheckPlace& place, const RowsIdentified& rows);
// batch's record of a malformed line: nothing to check.
void write_check_line(OutputBuffer& out, const CheckPlace& place, std::string_view record);

// One JSON object each, on one line.
void write_check_json(OutputBuffer& out, const CheckPlace& place, const PlanVerdict& verdict);
void write_check_json(OutputBuffer& out, const CheckPlace& place, const RefusalVerdict& verdict);
void write_check_json(OutputBuffer& out, const CheckPlace& place, const RowsIdentified& rows);
void write_check_json(OutputBuffer& out, const CheckPlace& place, std::string_view record);

}  // namespace zarn_exchange::tool
