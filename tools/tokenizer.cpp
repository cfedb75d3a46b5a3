#include "tokenizer.hpp"

namespace zarn_exchange::tool {

std::string printable(std::string_view text) {
    static constexpr std::string_view hex_digits = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\0') {
            out += "\\0";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte >= 0x7F) {
            out += "\\x";
            out += hex_digits[byte >> 4];
            out += hex_digits[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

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
