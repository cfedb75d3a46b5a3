#include "text/output_buffer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace zarn_exchange::tool {

OutputBuffer::OutputBuffer(std::size_t capacity)
    : capacity_(std::max(capacity, MIN_CAPACITY)),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

void OutputBuffer::write(std::string_view text) noexcept {
    if (capacity_ - used_ < text.size()) {
        flush();
        if (text.size() > capacity_) {
            if (error_ == 0) {
                error_ = drain(text);
            }
            return;
        }
    }
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
}

bool OutputBuffer::flush() noexcept {
    if (error_ == 0 && used_ != 0) {
        error_ = drain({buffer_.get(), used_});
    }
    // After a failure the rest is dropped: the run is ending.
    used_ = 0;
    return error_ == 0;
}

const std::string& StringOutput::text() {
    flush();
    return text_;
}

int StringOutput::drain(std::string_view text) noexcept {
#if __cpp_exceptions
    try {
        text_.append(text);
        return 0;
    } catch (...) {  // out of memory, or longer than a string holds
        return ENOMEM;
    }
#else
    text_.append(text);  // without exceptions, running out of memory aborts
    return 0;
#endif
}

}  // namespace zarn_exchange::tool
