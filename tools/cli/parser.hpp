// The one parser of the command line: each argument is looked up once, in
// the description of the tool and its commands.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "cli/command.hpp"

namespace zarn_exchange::tool {

// What the arguments (without the program's name) ask for, or the message
// naming the first thing wrong with them. Problems with options are named
// before those with the command's arguments, which may only be miscounted
// because of them; "++", which some parsers read as the end of a command's
// arguments, before anything else.
//
// Options may come before, between or after the arguments, until "--";
// "--opt=value" and "--opt value" are the same; an option given twice takes
// the last value; "-" and "-5" are arguments, not options.
[[nodiscard]] std::expected<Invocation, std::string>
parse_command_line(const Tool& tool, std::span<const std::string_view> arguments);

}  // namespace zarn_exchange::tool
