// Running the tool as its command line asks, apart from the process set-up
// that main() does, so that tests and fuzz targets can run it in-process.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cli/command.hpp"
#include "io/log_sink.hpp"
#include "text/static_text.hpp"
#include "text/wording.hpp"

namespace zarn_exchange::tool {

// Parses the arguments (argv[0] is the program), runs the command on standard
// input, output and error, and returns the exit status; an exception ends it
// with "internal failure: ..." and EXIT_INTERNAL. The diagnostic sink that
// --log or ZARN_LOG asks for is installed for the run only: the sink that was
// installed before (or none) is back when it returns.
int run_command_line(const Tool& tool, int argc, char** argv);

// The version line: "PROGRAM 0.3.0", and the commit when the tool was built
// from a git checkout: "PROGRAM 0.3.0 (git 1a2b3c4)".
[[nodiscard]] std::string version_line(const Tool& tool);
// The kernel that bulk planning runs on this processor, and those it can run:
// "bulk planning: the avx2 kernel (this processor runs portable and avx2)".
[[nodiscard]] std::string kernel_line();

// --log LEVEL, taken by the tool before or after any command; its levels
// are those of the diagnostics, not a set of the tool's own.
inline constexpr ValueHandle LOG{"--log", "LEVEL"};

// "off, error, warn, info, debug, trace": made from the letters themselves,
// not through LEVEL_CHOICES, whose characters GCC's sanitized builds cannot
// read while they make another compile-time text.
[[nodiscard]] constexpr std::string level_list() {
    const std::string letters = level_choice_letters();
    std::string list;
    std::size_t at = 0;
    for (const std::string_view name : diagnostics::LEVEL_NAMES) {
        list += (at == 0 ? "" : ", ") + letters.substr(at, name.size());
        at += name.size();
    }
    return list;
}

// --log as the tool lists it: its description, made at compile time, names
// the levels as its choices are.
[[nodiscard]] constexpr Option log_option() {
    Option option = LOG.described(static_text<[] {
        return "Print the library's diagnostic events at LEVEL and above on standard error: " +
               level_list() + " (default off)";
    }>);
    option.choices = LEVEL_CHOICES;
    return option;
}

// The variable of the environment that acts as --log when it is not given.
inline constexpr std::string_view LOG_VARIABLE = "ZARN_LOG";

}  // namespace zarn_exchange::tool
