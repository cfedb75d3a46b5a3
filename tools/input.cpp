/*
 * Opens a path or standard input and gives out its bytes in pieces, returning failures as
 * messages. After open, read is called until it gives an empty piece; the destructor closes what
 * open opened.
 */
#include "input.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "output.hpp"

namespace zarn_exchange::tool {

std::expected<InputFile, std::string> InputFile::open(std::string_view path) {
    if (path == "-") {
        // Not owned, so the destructor leaves standard input open.
        return InputFile(STDIN_FILENO, "<stdin>", false);
    }
    const std::string name(path);
    int fd = -1;
    do {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::unexpected("cannot open " + name + ": " + std::string(error_text(errno)));
    }
    return InputFile(fd, name, true);
}

// The source is left with -1 and not owned, so the descriptor is closed once.
InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      owned_(std::exchange(other.owned_, false)),
      chunk_(std::move(other.chunk_)) {}

InputFile::~InputFile() {
    if (owned_ && fd_ >= 0) {
        ::close(fd_);
    }
}

// The piece views chunk_, so the next call overwrites it.
std::expected<std::string_view, std::string> InputFile::read() {
    for (;;) {
        const ssize_t got = ::read(fd_, chunk_.get(), CHUNK_SIZE);
        if (got >= 0) {
            return std::string_view(chunk_.get(), static_cast<std::size_t>(got));
        }
        if (errno != EINTR) {
            return std::unexpected("cannot read " + name_ + ": " + std::string(error_text(errno)));
        }
    }
}

}  // namespace zarn_exchange::tool
