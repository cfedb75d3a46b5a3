// A buffer that text is written into and emptied into its destination when
// it fills and when flushed: the standard output of the tool, or a string for
// a program that shows the tool's text elsewhere. Writing stops at the first
// failure of the destination, which is kept: nothing after it is reported as
// written.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace zarn_exchange::tool {

class OutputBuffer {
public:
    static constexpr std::size_t DEFAULT_CAPACITY = std::size_t{64} * 1024;
    // Every buffer holds at least this much, whatever capacity is asked for,
    // so that reserve() can promise room for anything up to it.
    static constexpr std::size_t MIN_CAPACITY = std::size_t{4} * 1024;

    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;
    OutputBuffer(OutputBuffer&&) = delete;
    OutputBuffer& operator=(OutputBuffer&&) = delete;
    virtual ~OutputBuffer() = default;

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
    // The same, for a writer of text (JsonWriter) that writes straight into
    // the buffer.
    void append(std::string_view text) noexcept { write(text); }
    void push_back(char c) noexcept { write({&c, 1}); }

    // Empties the buffer into the destination. False once anything has failed.
    bool flush() noexcept;

    [[nodiscard]] bool failed() const noexcept { return error_ != 0; }
    // The errno of the first failure, or 0.
    [[nodiscard]] int error() const noexcept { return error_; }

protected:
    explicit OutputBuffer(std::size_t capacity = DEFAULT_CAPACITY);

private:
    // Takes `text` whole into the destination: 0, or the errno of a failure.
    virtual int drain(std::string_view text) noexcept = 0;

    // Not zeroed: only what was written is ever read back.
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    int error_ = 0;
};

// The text in a string.
class StringOutput final : public OutputBuffer {
public:
    StringOutput() : OutputBuffer(MIN_CAPACITY) {}
    // What was written, flushed first.
    [[nodiscard]] const std::string& text();

private:
    int drain(std::string_view text) noexcept override;
    std::string text_;
};

}  // namespace zarn_exchange::tool
