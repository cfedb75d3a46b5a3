// plan SENDER RECEIVER COUNT: one transfer, as a line, an explanation or JSON.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "commands/common.hpp"
#include "commands/registry.hpp"
#include "read/numbers.hpp"
#include "render/explanation.hpp"
#include "render/plan.hpp"
#include "render/refusal.hpp"
#include "zarn_exchange/words.hpp"

namespace zarn_exchange::tool {
namespace {

constexpr FlagHandle EXPLAIN{"--explain"};

// The numbers are checked first, then the topology is loaded, and only then is the planner asked,
// so a malformed argument ends the run before any topology is loaded. Both early failures return
// the exit status carried in the error.
int run_plan(const Invocation& invocation) {
    std::array<DecimalArgument, REQUEST_FIELDS.size()> arguments;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Pairs each field with the argument in the same position, so the order of REQUEST_FIELDS
        // is the order on the command line: in "0 1 53", 53 is checked against the maximum of
        // field 2. Indexing needs one argument per field to be present by now.
        arguments[i] = {REQUEST_FIELDS[i].name, invocation.arguments[i], REQUEST_FIELDS[i].maximum};
    }
    const auto values = decimal_arguments(invocation, arguments);
    if (!values) {
        return values.error();
    }
    const auto loaded = load_topology(invocation);
    if (!loaded) {
        return loaded.error();
    }
    const Topology& topology = loaded->get();
    const bool json = invocation[TEXT_OR_JSON] == OutputFormat::Json;
    const bool explain = invocation[EXPLAIN];
    Output out(STDOUT_FILENO);
    // explain() is called even without --explain: the plain forms are cut from its result by
    // answer_of(), so both forms come from one computation. The narrowing casts keep the value
    // only because each field's maximum went into the check above.
    const PlanExplanation transfer = topology.explain(static_cast<std::uint16_t>((*values)[0]),
                                                      static_cast<std::uint16_t>((*values)[1]),
                                                      static_cast<std::uint32_t>((*values)[2]));
    const int status = transfer.plan ? EXIT_OK : EXIT_REFUSED;
    // The JSON forms end here for plans and refusals alike, so the message below belongs to the
    // text form; a refusal still passes EXIT_REFUSED to finish().
    if (json) {
        if (explain) {
            write_explained_json(out, transfer);
        } else {
            write_plan_json(out, answer_of(transfer));
        }
        return out.finish(status);
    }
    // A refusal is a message on standard error, after its explanation.
    if (transfer.plan || explain) {
        write_plan_line(out, answer_of(transfer));
    }
    if (explain) {
        write_explanation(out, transfer);
    }
    // Flushing first puts the explanation ahead of the message when both streams share a terminal;
    // if the flush fails, the message is skipped.
    if (!transfer.plan && out.flush()) {
        report(refusal_message(transfer));
    }
    return out.finish(status);
}

constexpr std::array ARGUMENTS{
    Argument{.name = REQUEST_FIELDS[0].name, .description = static_text<[] {
                                                 return "The sending logical tile (0 to " +
                                                        decimal_text(MAX_TILE_ARGUMENT) + ")";
                                             }>},
    Argument{.name = REQUEST_FIELDS[1].name, .description = static_text<[] {
                                                 return "The receiving logical tile (0 to " +
                                                        decimal_text(MAX_TILE_ARGUMENT) + ")";
                                             }>},
    Argument{.name = REQUEST_FIELDS[2].name,
             .description = static_text<[] {
                 return "The number of words to send (the planner accepts " +
                        decimal_text(MIN_COUNT) + " to " + decimal_text(MAX_COUNT) + ")";
             }>},
};
constexpr std::array OPTIONS{
    help_option(), format_option(TEXT_OR_JSON),
    EXPLAIN.described("Also show both tiles, the route, the timing, and both rows decoded with "
                      "where each word comes from"),
    topology_option()};
constexpr std::array<std::string_view, 1> NOTES{
    "A plan is one line: 'SENDER(PHYSICAL)->RECEIVER(PHYSICAL) sender=[...] receiver=[...]', "
    "nine words each. A request the planner refuses prints nothing on standard output (the JSON "
    "form gives an object with \"error\") and says why on standard error, with status 1."};
constexpr std::array EXAMPLES{Example{.arguments = "0 1 53"},
                              Example{.arguments = "90 136 1 --explain"},
                              Example{.arguments = "0 1 53 --format json"}};

}  // namespace

// registry.hpp declares this name extern, which gives the constant external linkage; a constexpr
// at namespace scope would otherwise be internal, and the registry could not link to its address.
constexpr Command plan_command{
    .name = "plan",
    .summary =
        "Plan one transfer of COUNT words from logical tile SENDER to logical tile RECEIVER and "
        "print both rows of instruction words.",
    .arguments = ARGUMENTS,
    .options = OPTIONS,
    .notes = NOTES,
    .examples = EXAMPLES,
    .exit_statuses = PLANNER_STATUSES,
    .run = run_plan,
};

}  // namespace zarn_exchange::tool
