// The tool: its description and its commands, listed once.
#pragma once

#include "cli/command.hpp"

namespace zarn_exchange::tool {

// The whole command line of zarn-exchange, made once.
[[nodiscard]] const Tool& command_line();

// Runs zarn-exchange with these arguments (argv[0] is the program): see
// run_command_line().
int run_tool(int argc, char** argv);

}  // namespace zarn_exchange::tool
