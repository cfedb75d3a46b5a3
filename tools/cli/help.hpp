// The help of the tool and of each command, made from the description of
// the command line, and the layout the man page shares with it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cli/command.hpp"

namespace zarn_exchange::tool {

// The columns a help text's lines stay within.
inline constexpr std::size_t WIDTH = 79;
// What starts the help's first line.
inline constexpr std::string_view USAGE_LABEL = "Usage: ";

// `text` wrapped at word boundaries within WIDTH: the first line after
// `first` (already written by the caller, `first` columns wide), the others
// indented by `indent`.
[[nodiscard]] std::string wrap(std::string_view text, std::size_t first, std::size_t indent);

// "PROGRAM plan SENDER RECEIVER COUNT [--format FORMAT] ...", wrapped to the
// help's width after "Usage: ". `margin` is what the page already holds
// before each line (a man page's indent, as wide as "Usage: "), so that the
// continued lines stand where the help has them.
[[nodiscard]] std::string usage_of(const Tool& tool, const Command* command,
                                   std::size_t margin = 0);

// The help of the tool (command == nullptr) or of one command.
[[nodiscard]] std::string help_text(const Tool& tool, const Command* command);

}  // namespace zarn_exchange::tool
