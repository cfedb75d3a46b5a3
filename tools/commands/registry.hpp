// The tool: its description and its commands, listed once.
#pragma once

#include "cli/command.hpp"

// Every command, a line each, in the order the help lists them: COMMAND(NAME)
// stands for NAME_command, the description that tools/commands/NAME.cpp
// gives of itself. This list is the only place a command is named outside
// its own file.
// NOLINTBEGIN(cppcoreguidelines-macro-usage): one line declares and lists a command
#define ZARN_EXCHANGE_COMMANDS(COMMAND) \
    COMMAND(plan)                       \
    COMMAND(batch)                      \
    COMMAND(check)                      \
    COMMAND(decode)                     \
    COMMAND(encode)                     \
    COMMAND(where)                      \
    COMMAND(map)                        \
    COMMAND(help)
#define ZARN_EXCHANGE_DECLARE_COMMAND(NAME) extern const Command NAME##_command;
// NOLINTEND(cppcoreguidelines-macro-usage)

namespace zarn_exchange::tool {

// Each defined, a constant, in its own file: `constexpr Command plan_command{...}`.
ZARN_EXCHANGE_COMMANDS(ZARN_EXCHANGE_DECLARE_COMMAND)

// The whole command line of zarn-exchange: a constant, in the program's data.
[[nodiscard]] const Tool& command_line() noexcept;

// Runs zarn-exchange with these arguments (argv[0] is the program): see
// run_command_line().
int run_tool(int argc, char** argv);

}  // namespace zarn_exchange::tool
