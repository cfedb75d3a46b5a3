/*
 * Gathers text in one buffer and passes it to write_all() when room runs out, on flush() or in
 * finish(). The first error stays in error_ and blocks later writes. The destructor does not
 * flush, so a run must end with finish() or flush().
 */
#include "output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zarn_exchange::tool {

void report(std::string_view message) noexcept {
    try {
        // Building the line can throw, which a noexcept function must not let out; the fallback is
        // a literal that needs no memory.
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

Output::Output(int fd, std::size_t capacity)
    : fd_(fd),
      capacity_(std::max(capacity, MIN_CAPACITY)),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

void Output::write(std::string_view text) noexcept {
    if (capacity_ - used_ < text.size()) {
        flush();
        // Text larger than the whole buffer is written directly, after the flush above so that the
        // order of bytes holds.
        if (text.size() > capacity_) {
            if (error_ == 0) {
                error_ = write_all(fd_, text);
            }
            return;
        }
    }
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
}

bool Output::flush() noexcept {
    if (error_ == 0 && used_ != 0) {
        error_ = write_all(fd_, {buffer_.get(), used_});
    }
    // After a failure the rest is dropped: the run is ending.
    used_ = 0;
    return error_ == 0;
}

int Output::finish(int status) noexcept {
    if (flush()) {
        return status;
    }
    if (error_ == EPIPE) {
        return EXIT_BROKEN_PIPE;
    }
    if (error_ == EBADF && process::was_closed_at_start(fd_)) {
        report(fd_ == STDOUT_FILENO ? "cannot write output: standard output is closed"
                                    : "cannot write output: the output is closed");
    } else {
        report(std::string("cannot write output: ") + std::string(error_text(error_)));
    }
    return EXIT_WRITE_FAILED;
}

}  // namespace zarn_exchange::tool
