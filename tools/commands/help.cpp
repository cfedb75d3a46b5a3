// help [COMMAND]: the help of the tool or of one command.
#include <array>

#include "cli/help.hpp"
#include "commands/common.hpp"
#include "commands/registry.hpp"

namespace zarn_exchange::tool {
namespace {

int run_help(const Invocation& invocation) {
    const Tool& tool = *invocation.tool;
    // The emptiness test has to come first, since arguments[0] exists only when a topic was given.
    // A null topic asks help_text for the help of the whole tool.
    const Command* topic =
        invocation.arguments.empty() ? nullptr : tool.command_named(invocation.arguments[0]);
    return write_standard_output(help_text(tool, topic));
}

// Not marked as repeated, which matches run_help: it looks at the first argument and no other.
constexpr std::array ARGUMENTS{Argument{.name = "COMMAND",
                                        .description = "The command to show the help of",
                                        .required = false,
                                        .completion = Completion::Commands}};
constexpr std::array OPTIONS{help_option()};
constexpr std::array EXAMPLES{Example{.arguments = "plan"}};

}  // namespace

// Takes its name from the HELP_COMMAND constant rather than a literal, so other users of the
// constant stay in step with it.
constexpr Command help_command{
    .name = HELP_COMMAND,
    .summary = "Show the help of the tool or of COMMAND.",
    .arguments = ARGUMENTS,
    .options = OPTIONS,
    .examples = EXAMPLES,
    .exit_statuses = COMMON_STATUSES,
    .run = run_help,
};

}  // namespace zarn_exchange::tool
