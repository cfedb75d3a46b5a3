/*
 * Reports messages on standard error and turns the outcome of buffered output into an exit status.
 * write_standard_output writes through an Output and ends with finish, whose flush brings late
 * failures to light.
 */
#include "io/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "io/exit_status.hpp"

namespace zarn_exchange::tool {

void report(std::string_view message) noexcept {
    // Building the line may throw, which noexcept would turn into termination; the fallback is a
    // literal and needs no allocation.
    try {
        std::string line = "zarn-exchange: ";
        line += message;
        if (line.back() != '\n') {
            line += '\n';
        }
        (void)write_all(STDERR_FILENO, line);  // nowhere left to report a failure
    } catch (...) {
        (void)write_all(STDERR_FILENO, "zarn-exchange: out of memory\n");
    }
}

int Output::finish(int status) noexcept {
    if (flush()) {
        return status;
    }
    // Tested first, so a reader that went away causes no message.
    if (error() == EPIPE) {
        return EXIT_BROKEN_PIPE;
    }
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
    out.write(text);
    return out.finish(EXIT_OK);
}

}  // namespace zarn_exchange::tool
