#include "io/input_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "io/output.hpp"
#include "process/process.hpp"
#include "text/escape.hpp"

namespace zarn_exchange::tool {

std::expected<InputFile, std::string> InputFile::open(std::string_view path) {
    if (path == STANDARD_INPUT) {
        return InputFile(STDIN_FILENO, "<stdin>", false);
    }
    const std::string name(path);
    int fd = -1;
    do {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::unexpected("cannot open " + printable(name) + ": " +
                               std::string(error_text(errno)));
    }
    return InputFile(fd, name, true);
}

InputFile::InputFile(int fd, std::string given_name, bool owned)
    : fd_(fd), given_name_(std::move(given_name)), name_(printable(given_name_)), owned_(owned) {}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      given_name_(std::move(other.given_name_)),
      name_(std::move(other.name_)),
      owned_(std::exchange(other.owned_, false)),
      at_start_(other.at_start_),
      chunk_(std::move(other.chunk_)) {}

bool InputFile::is_terminal() const noexcept { return ::isatty(fd_) == 1; }

InputFile::~InputFile() {
    if (owned_ && fd_ >= 0) {
        ::close(fd_);
    }
}

std::expected<std::string_view, std::string> InputFile::read_into(std::size_t offset) {
    // Descriptor 0 closed at start is held open on /dev/null, which reads as
    // empty: say so rather than answer an input that was never given.
    if (!owned_ && fd_ == STDIN_FILENO && process::was_closed_at_start(STDIN_FILENO)) {
        return std::unexpected("cannot read " + name_ + ": standard input is closed");
    }
    for (;;) {
        const ssize_t got = ::read(fd_, chunk_.get() + offset, CHUNK_SIZE - offset);
        if (got >= 0) {
            return std::string_view(chunk_.get() + offset, static_cast<std::size_t>(got));
        }
        if (errno != EINTR) {
            return std::unexpected("cannot read " + name_ + ": " + std::string(error_text(errno)));
        }
    }
}

std::expected<std::string_view, std::string> InputFile::read() {
    if (!at_start_) {
        return read_into(0);
    }
    // A byte-order mark at the start is dropped, however the pieces split
    // it; bytes that only began like one are kept. More is read only while
    // every byte so far is part of a mark, so a reader that waits for an
    // answer to its first line is never kept waiting.
    static constexpr std::string_view MARK = "\xEF\xBB\xBF";
    std::size_t held = 0;  // bytes of a mark so far, at the start of chunk_
    for (;;) {
        const auto got = read_into(held);
        if (!got) {
            return got;
        }
        const std::size_t total = held + got->size();
        std::size_t matched = 0;
        while (matched < total && matched < MARK.size() && chunk_[matched] == MARK[matched]) {
            ++matched;
        }
        if (matched == MARK.size()) {
            at_start_ = false;
            return total > MARK.size()
                       ? std::expected<std::string_view, std::string>(
                             std::string_view(chunk_.get() + MARK.size(), total - MARK.size()))
                       : read_into(0);
        }
        if (matched < total || got->empty()) {
            at_start_ = false;
            return std::string_view(chunk_.get(), total);
        }
        held = total;
    }
}

}  // namespace zarn_exchange::tool
