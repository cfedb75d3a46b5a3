// The bash completion script, its template filled from the description of
// the command line, so that it offers what the parser takes.
#pragma once

#include <string>

#include "cli/command.hpp"

namespace zarn_exchange::tool {

// Completes commands, options, the values of options that take a fixed
// set, and files where a file is asked for.
[[nodiscard]] std::string bash_completion(const Tool& tool);

}  // namespace zarn_exchange::tool
