// The tool's own start-up, alone: zarn-exchange as tools/main.cpp builds it
// (the same libraries, linked the same way), given a command line that it
// reads, checks and dispatches as it always does, whose command then returns
// at once. Its run is what the tool does before any command's work: what
// plain_program.cpp is the yardstick of.
#include <array>
#include <cstddef>
#include <cstdio>
#include <span>

#include "cli/run.hpp"
#include "commands/registry.hpp"
#include "process/process.hpp"

namespace {

namespace zt = zarn_exchange::tool;

int stop_here(const zt::Invocation& /*invocation*/) { return 0; }

// Room for the tool's commands, on the stack: the heap would add to the
// start-up measured what the tool itself does not do.
constexpr std::size_t MAX_COMMANDS = 16;

}  // namespace

int main(int argc, char** argv) {
    zarn_exchange::process::open_standard_descriptors_and_ignore_sigpipe(
        zarn_exchange::process::ClosedOutput::Fail);
    // The tool's own table, each command's run swapped for one that stops.
    const zt::Tool& tool = zt::command_line();
    std::array<zt::Command, MAX_COMMANDS> commands{};
    std::array<const zt::Command*, MAX_COMMANDS> addresses{};
    std::size_t count = 0;
    for (const zt::Command& command : tool.commands) {
        if (count == MAX_COMMANDS) {
            std::fputs("tool_startup: the tool has more commands than MAX_COMMANDS\n", stderr);
            return 2;
        }
        commands[count] = command;
        commands[count].run = stop_here;
        addresses[count] = &commands[count];
        ++count;
    }
    zt::Tool stopped = tool;
    stopped.commands =
        zt::CommandList(std::span<const zt::Command* const>(addresses.data(), count));
    return zt::run_command_line(stopped, argc, argv);
}
