/*
 * Renders the current line for messages from one of two places: the caller's own bytes while a
 * line is read in place, otherwise the copy in shown_, whose shown_length_ keeps counting past the
 * 120 bytes kept.
 */
#include "read/tokenizer.hpp"

namespace zarn_exchange::tool {

std::string Tokenizer::shown_line() const {
    if (!line_in_place_.empty()) {
        std::string line = printable(line_in_place_.substr(0, MAX_SHOWN_LINE));
        if (line_in_place_.size() > MAX_SHOWN_LINE) {
            line += "...";
        }
        return line;
    }
    const std::size_t kept = shown_length_ < shown_.size() ? static_cast<std::size_t>(shown_length_)
                                                           : shown_.size();
    std::string line = printable({shown_.data(), kept});
    if (shown_length_ > shown_.size()) {
        line += "...";
    }
    return line;
}

}  // namespace zarn_exchange::tool
