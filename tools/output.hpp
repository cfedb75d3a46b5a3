// Buffered output to a file descriptor, and the tool's messages on standard
// error. Output stops at the first failed write, which is kept for the exit
// status: nothing is reported as done after a failure.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

#include "exit_status.hpp"
#include "process/process.hpp"

namespace zarn_exchange::tool {

// Whole writes and the system's error texts, as the report has them too.
using process::error_text;
using process::write_all;

// "zarn-exchange: <message>\n" on standard error, in one write.
void report(std::string_view message) noexcept;

class Output {
public:
    static constexpr std::size_t DEFAULT_CAPACITY = std::size_t{64} * 1024;
    // Every buffer holds at least this much, whatever capacity is asked for,
    // so that reserve() can promise room for anything up to it.
    static constexpr std::size_t MIN_CAPACITY = std::size_t{4} * 1024;

    explicit Output(int fd, std::size_t capacity = DEFAULT_CAPACITY);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output() = default;

    // Room for `Size` bytes at the returned position; commit() then says how
    // much of it was written.
    template <std::size_t Size>
    [[nodiscard]] char* reserve() noexcept {
        static_assert(Size <= MIN_CAPACITY, "write longer texts with write()");
        if (capacity_ - used_ < Size) {
            flush();
        }
        return buffer_.get() + used_;
    }
    void commit(const char* end) noexcept { used_ = static_cast<std::size_t>(end - buffer_.get()); }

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
    // Not zeroed: only what was written is ever read back.
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    int error_ = 0;
};

}  // namespace zarn_exchange::tool
