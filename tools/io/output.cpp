/*
 * Sends the tool's messages to standard error and settles how a run that writes output ends.
 * name_messages_after() has to come before the first report(), or the message starts with a bare
 * ": ". An Output keeps its first write error, and finish() turns that into a message and an exit
 * status, so it is the last call made on one.
 */
#include "io/output.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "io/exit_status.hpp"

namespace zarn_exchange::tool {

namespace {

// Set once a run knows its tool; it names a literal that outlives the run.
std::string_view program_of_messages;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// "PROGRAM: out of memory\n" made without allocating, which has just failed.
void report_out_of_memory() noexcept {
    constexpr std::string_view WHAT = ": out of memory\n";
    std::array<char, 128> line{};
    // A long program name is cut so that the fixed text, line feed included, still fits: 128 - 16
    // leaves 112 bytes for the name.
    const std::size_t kept = std::min(program_of_messages.size(), line.size() - WHAT.size());
    auto* const end = std::copy_n(program_of_messages.begin(), kept, line.begin());
    auto* const last = std::copy(WHAT.begin(), WHAT.end(), end);
    (void)write_all(STDERR_FILENO,
                    std::string_view(line.data(), static_cast<std::size_t>(last - line.begin())));
}

}  // namespace

[[gnu::hot]] void name_messages_after(std::string_view program) noexcept {
    program_of_messages = program;
}

void report(std::string_view message) noexcept {
    try {
        std::string line(program_of_messages);
        line += ": ";
        line += message;
        // back() is valid even for an empty message, since ": " is already in the line. A message
        // that brings its own line feed gets no second one.
        if (line.back() != '\n') {
            line += '\n';
        }
        (void)write_all(STDERR_FILENO, line);  // nowhere left to report a failure
    } catch (...) {
        report_out_of_memory();
    }
}

int Output::finish(int status) noexcept {
    if (flush()) {
        return status;
    }
    // This is reached only while SIGPIPE is ignored, which main() sees to before running the tool;
    // by default the signal would end the process inside the write.
    if (error() == EPIPE) {
        return EXIT_BROKEN_PIPE;
    }
    // EBADF alone is not enough for this wording: a descriptor that was not closed at the start
    // gets the system's error text below.
    if (error() == EBADF && process::was_closed_at_start(fd_)) {
        report(fd_ == STDOUT_FILENO ? "cannot write output: standard output is closed"
                                    : "cannot write output: the output is closed");
    } else {
        report(std::string("cannot write output: ") + std::string(error_text(error())));
    }
    return EXIT_WRITE_FAILED;
}

int write_standard_output(std::string_view text) noexcept {
    Output out(STDOUT_FILENO);
    // No result is checked here, because a failed write stays in `out` until finish() reports it.
    out.write(text);
    return out.finish(EXIT_OK);
}

}  // namespace zarn_exchange::tool
