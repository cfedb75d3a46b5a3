// The tool's standard output, buffered, and its messages on standard error.
// Output stops at the first failed write, which is kept for the exit status:
// nothing is reported as done after a failure.
#pragma once

#include <cstddef>
#include <string_view>

#include "process/process.hpp"
#include "text/output_buffer.hpp"

namespace zarn_exchange::tool {

// Whole writes and the system's error texts, as the report has them too.
using process::error_text;
using process::write_all;

// "PROGRAM: <message>\n" on standard error, in one write.
void report(std::string_view message) noexcept;

// The program every message names from now on; `program` must outlive them.
void name_messages_after(std::string_view program) noexcept;

// Buffered output to a file descriptor.
class Output final : public OutputBuffer {
public:
    explicit Output(int fd, std::size_t capacity = DEFAULT_CAPACITY)
        : OutputBuffer(capacity), fd_(fd) {}

    // Flushes, then gives the exit status: `status` when every write went
    // through; otherwise EXIT_BROKEN_PIPE without a word when the reader went
    // away, or EXIT_WRITE_FAILED with "cannot write output: <text>".
    [[nodiscard]] int finish(int status) noexcept;

private:
    int drain(std::string_view text) noexcept override { return write_all(fd_, text); }
    int fd_;
};

// Writes `text` to standard output whole, and gives the exit status as
// Output::finish does.
[[nodiscard]] int write_standard_output(std::string_view text) noexcept;

}  // namespace zarn_exchange::tool
