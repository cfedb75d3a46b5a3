// The tool's exit statuses, listed once: the help texts, the man page and
// the README's table are all made from (or checked against) this table and
// the statuses each command says it can give.
#pragma once

#include <array>
#include <string_view>

namespace zarn_exchange::tool {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_REFUSED = 1;        // the planner refused a request
inline constexpr int EXIT_BAD_INPUT = 2;      // bad arguments, malformed or unreadable input
inline constexpr int EXIT_WRITE_FAILED = 3;   // standard output could not be written
inline constexpr int EXIT_INTERNAL = 70;      // out of memory, or another internal failure
inline constexpr int EXIT_BROKEN_PIPE =
    141;  // the reader went away (128 + SIGPIPE, as a shell shows it)

struct ExitStatus {
    int status;
    std::string_view meaning;
};

inline constexpr std::array<ExitStatus, 6> EXIT_STATUSES{{
    {EXIT_OK, "done"},
    {EXIT_REFUSED,
     "the planner refused a request (where: a physical tile holds no logical tile; check: a "
     "plan or refusal is not the planner's, or rows are no pair's plan): the output "
     "or the message says which and why"},
    {EXIT_BAD_INPUT,
     "bad arguments or input: the message names the argument, or the file, line and column"},
    {EXIT_WRITE_FAILED, "standard output could not be written (\"cannot write output: ...\")"},
    {EXIT_INTERNAL, "internal failure (out of memory), with a message"},
    {EXIT_BROKEN_PIPE, "standard output's reader went away (a closed pipe): nothing is printed"},
}};

}  // namespace zarn_exchange::tool
