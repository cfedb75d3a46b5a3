// The tool's exit statuses, listed once: the help texts, the man page and
// the README's table are all made from (or checked against) this table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarn_exchange::tool {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_REFUSED = 1;        // the planner refused a request
inline constexpr int EXIT_BAD_INPUT = 2;      // bad arguments, malformed or unreadable input
inline constexpr int EXIT_WRITE_FAILED = 3;   // standard output could not be written
inline constexpr int EXIT_INTERNAL = 70;      // out of memory, or another internal failure
inline constexpr int EXIT_BROKEN_PIPE =
    141;  // the reader went away (128 + SIGPIPE, as a shell shows it)

// The commands, as bits, for the statuses each can give.
enum class Command : std::uint8_t {
    Plan = 1,
    Batch = 2,
    Decode = 4,
    Map = 8,
    Encode = 16,
    Where = 32,
    Help = 64,
};
inline constexpr std::uint8_t EVERY_COMMAND = 1 | 2 | 4 | 8 | 16 | 32 | 64;

struct ExitStatus {
    int status;
    std::string_view meaning;
    std::uint8_t commands;  // the commands that can give it

    [[nodiscard]] constexpr bool given_by(Command command) const noexcept {
        return (commands & static_cast<std::uint8_t>(command)) != 0;
    }
};

inline constexpr std::array<ExitStatus, 6> EXIT_STATUSES{{
    {EXIT_OK, "done", EVERY_COMMAND},
    {EXIT_REFUSED,
     "the planner refused a request (where: a physical tile holds no logical tile): the output "
     "or the message says which and why",
     static_cast<std::uint8_t>(Command::Plan) | static_cast<std::uint8_t>(Command::Batch) |
         static_cast<std::uint8_t>(Command::Map) | static_cast<std::uint8_t>(Command::Where)},
    {EXIT_BAD_INPUT,
     "bad arguments or input: the message names the argument, or the file, line and column",
     EVERY_COMMAND},
    {EXIT_WRITE_FAILED, "standard output could not be written (\"cannot write output: ...\")",
     EVERY_COMMAND},
    {EXIT_INTERNAL, "internal failure (out of memory), with a message", EVERY_COMMAND},
    {EXIT_BROKEN_PIPE, "standard output's reader went away (a closed pipe): nothing is printed",
     EVERY_COMMAND},
}};

}  // namespace zarn_exchange::tool
