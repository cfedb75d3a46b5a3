// The texts made from the description of the command line: the help of the
// tool and of each command, the man page, and the bash completion script.
#pragma once

#include <string>

#include "cli/command.hpp"

namespace zarn_exchange::tool {

// "zarn-exchange plan SENDER RECEIVER COUNT [--format FORMAT] ...", wrapped
// to the help's width after "Usage: ". `margin` is what the page already
// holds before each line (a man page's indent, as wide as "Usage: "), so
// that the continued lines stand where the help has them.
[[nodiscard]] std::string usage_of(const Tool& tool, const Command* command,
                                   std::size_t margin = 0);

// The help of the tool (command == nullptr) or of one command.
[[nodiscard]] std::string help_text(const Tool& tool, const Command* command);

// zarn-exchange(1), in roff; `version` and `date` (as "2026-12-14", written
// as it is) go into its title line.
[[nodiscard]] std::string man_page(const Tool& tool, std::string_view version,
                                   std::string_view date);

// A bash completion script: commands, options, and the values of options
// that take a fixed set, files where a file is asked for.
[[nodiscard]] std::string bash_completion(const Tool& tool);

}  // namespace zarn_exchange::tool
