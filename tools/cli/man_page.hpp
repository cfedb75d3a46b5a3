// The man page, made from the description of the command line as the help
// is, so that the two cannot drift apart.
#pragma once

#include <string>
#include <string_view>

#include "cli/command.hpp"

namespace zarn_exchange::tool {

// PROGRAM(1), in roff; `version` and `date` (as "2026-12-14", written as it
// is) go into its title line.
[[nodiscard]] std::string man_page(const Tool& tool, std::string_view version,
                                   std::string_view date);

}  // namespace zarn_exchange::tool
