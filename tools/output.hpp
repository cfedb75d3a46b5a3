// Buffered output to a file descriptor, and the tool's messages on standard
// error. Output stops at the first failed write, which is kept for the exit
// status: nothing is reported as done after a failure.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "process/process.hpp"

namespace zarn_exchange::tool {

// Whole writes and the system's error texts, as the report has them too.
using process::error_text;
using process::write_all;

// Exit statuses of the tool.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_REFUSED = 1;        // the planner refused a request
inline constexpr int EXIT_BAD_INPUT = 2;      // bad arguments, malformed or unreadable input
inline constexpr int EXIT_WRITE_FAILED = 3;   // standard output could not be written
inline constexpr int EXIT_INTERNAL = 70;      // out of memory, or another internal failure
inline constexpr int EXIT_BROKEN_PIPE = 141;  // the reader went away (128 + SIGPIPE, as a shell shows it)

// "zarn-exchange: <message>\n" on standard error, in one write.
void report(std::string_view message) noexcept;

class Output {
public:
    static constexpr std::size_t DEFAULT_CAPACITY = 64 * 1024;

    explicit Output(int fd, std::size_t capacity = DEFAULT_CAPACITY);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Room for at least `size` bytes (at most the capacity) at the returned
    // position; commit() then says how much of it was written.
    [[nodiscard]] char* reserve(std::size_t size) noexcept {
        if (buffer_.size() - used_ < size) {
            flush();
        }
        return buffer_.data() + used_;
    }
    void commit(const char* end) noexcept {
        used_ = static_cast<std::size_t>(end - buffer_.data());
    }

    void write(std::string_view text) noexcept;

    // Writes what is buffered. False once any write has failed.
    bool flush() noexcept;

    [[nodiscard]] bool failed() const noexcept { return error_ != 0; }
    // The errno of the first failed write, or 0.
    [[nodiscard]] int error() const noexcept { return error_; }

    // Flushes, then gives the exit status: `status` when every write went
    // through; otherwise EXIT_BROKEN_PIPE without a word when the reader went
    // away, or EXIT_WRITE_FAILED with "cannot write output: <text>".
    [[nodiscard]] int finish(int status) noexcept;

private:
    int fd_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    int error_ = 0;
};

}  // namespace zarn_exchange::tool
