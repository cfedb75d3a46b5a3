// The texts made from the command-line description: the help of the tool
// and of each command, the man page, and the bash completion script.
#pragma once

#include <string>

#include "command_line.hpp"

namespace zarn_exchange::tool {

// "zarn-exchange plan SENDER RECEIVER COUNT [--format FORMAT] ...", wrapped
// to the help's width after "Usage: ", or on one line.
[[nodiscard]] std::string usage_of(const CommandLine& line, const CommandEntry* command,
                                   bool wrapped = true);

// The help of the tool (command == nullptr) or of one command.
[[nodiscard]] std::string help_text(const CommandLine& line, const CommandEntry* command);

// zarn-exchange(1), in roff.
[[nodiscard]] std::string man_page(const CommandLine& line);

// A bash completion script: commands, options, and the values of options
// that take a fixed set, files where a file is asked for.
[[nodiscard]] std::string bash_completion(const CommandLine& line);

}  // namespace zarn_exchange::tool
