/*
 * Makes input text fit to be quoted in messages. printable() escapes byte by byte, so its result
 * is plain visible ASCII, while printable_name() keeps well-formed multi-byte characters and hands
 * the rest to the same escaping. Tokenizer::shown_line() applies printable() to the current line,
 * cut to a limited length.
 */
#include "tokenizer.hpp"

#include "utf8.hpp"

namespace zarn_exchange::tool {
namespace {

// One byte as printable() shows it.
void append_printable(std::string& out, char c) {
    static constexpr std::string_view hex_digits = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t') {
        out += "\\t";
    } else if (c == '\r') {
        out += "\\r";
    } else if (c == '\0') {
        out += "\\0";
    } else if (c == '\\') {
        // Doubled, so that a backslash in the input cannot be taken for the start of an escape. A
        // line feed has no short form and becomes \x0a.
        out += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7F) {
        out += "\\x";
        out += hex_digits[byte >> 4];
        out += hex_digits[byte & 0xF];
    } else {
        out += c;
    }
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        append_printable(out, c);
    }
    return out;
}

std::string printable_name(std::string_view text) {
    // C1 controls (U+0080 to U+009F) are read as commands by some terminals.
    static constexpr std::uint32_t FIRST_SHOWN_CODE_POINT = 0xA0;
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Sequence sequence = utf8_sequence_at(text, at);
        if (sequence.length > 1 && sequence.code_point >= FIRST_SHOWN_CODE_POINT) {
            out += text.substr(at, sequence.length);
            at += sequence.length;
        } else {
            // Advances by one byte, so malformed input cannot stall the loop. A control such as
            // U+0085 is escaped byte by byte, as \xc2\x85.
            append_printable(out, text[at++]);
        }
    }
    return out;
}

std::string Tokenizer::shown_line() const {
    // A line that is available in place is cut directly; otherwise the text comes from the buffer
    // that kept its beginning.
    if (!line_in_place_.empty()) {
        std::string line = printable(line_in_place_.substr(0, MAX_SHOWN_LINE));
        if (line_in_place_.size() > MAX_SHOWN_LINE) {
            line += "...";
        }
        return line;
    }
    // shown_length_ can exceed the buffer, since it also counts what did not fit. It is compared
    // before the cast, so a large length is not truncated, and the same excess adds the dots
    // below.
    const std::size_t kept = shown_length_ < shown_.size() ? static_cast<std::size_t>(shown_length_)
                                                           : shown_.size();
    std::string line = printable({shown_.data(), kept});
    if (shown_length_ > shown_.size()) {
        line += "...";
    }
    return line;
}

}  // namespace zarn_exchange::tool
