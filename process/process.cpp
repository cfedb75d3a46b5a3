#include "process/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace zarn_exchange::process {

namespace {
// Written once, at start-up, before the program has any other thread.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): set before anything reads it
bool closed_at_start[3] = {false, false, false};
}  // namespace

[[gnu::hot]] void
open_standard_descriptors_and_ignore_sigpipe(ClosedOutput closed_output) noexcept {
    // open() takes the lowest free descriptor: with the ones below `fd`
    // already open, that is `fd` itself. Opened for reading only, an output
    // descriptor fails every write with EBADF.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            closed_at_start[fd] = true;
            const int mode = fd == STDIN_FILENO || closed_output == ClosedOutput::Fail ? O_RDONLY
                                                                                       : O_RDWR;
            if (::open("/dev/null", mode) != fd) {
                std::abort();
            }
        }
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (::sigemptyset(&ignore.sa_mask) != 0 || ::sigaction(SIGPIPE, &ignore, nullptr) != 0) {
        (void)write_all(STDERR_FILENO, "fatal: cannot ignore SIGPIPE\n");
        std::abort();
    }
}

bool was_closed_at_start(int fd) noexcept {
    return fd >= STDIN_FILENO && fd <= STDERR_FILENO && closed_at_start[fd];
}

int write_all(int fd, std::string_view text) noexcept {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

std::string_view error_text(int error_number) noexcept {
    // strerrordesc_np, unlike strerror, does not translate: the programs'
    // messages read the same in any locale.
    const char* text = ::strerrordesc_np(error_number);
    return text != nullptr ? text : "unknown error";
}

}  // namespace zarn_exchange::process
