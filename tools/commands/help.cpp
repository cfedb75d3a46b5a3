// help [COMMAND]: the help of the tool or of one command.
#include "cli/help.hpp"
#include "commands/common.hpp"

namespace zarn_exchange::tool {
namespace {

int run_help(const Invocation& invocation) {
    const Tool& tool = *invocation.tool;
    const Command* topic =
        invocation.arguments.empty() ? nullptr : tool.command_named(invocation.arguments[0]);
    return write_standard_output(help_text(tool, topic));
}

}  // namespace

Command help_command() {
    return {
        .name = HELP_COMMAND,
        .summary = "Show the help of the tool or of COMMAND.",
        .arguments = {{.name = "COMMAND",
                       .description = "The command to show the help of",
                       .required = false,
                       .completion = Completion::Commands}},
        .options = {help_option()},
        .examples = {{.arguments = "plan"}},
        .exit_statuses = COMMON_STATUSES,
        .run = run_help,
    };
}

}  // namespace zarn_exchange::tool
