#include "text/escape.hpp"

#include <algorithm>
#include <cstdint>

#include "text/utf8.hpp"
#include "zarn_exchange/format.hpp"

namespace zarn_exchange::tool {
namespace {

// One byte as printable() shows it.
void append_printable(std::string& out, char c) {
    // Unsigned, because where char is signed a byte from 0x80 on would be negative and index
    // HEX_DIGITS out of range.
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
        // A line feed has no short form above and lands here too, which keeps a message on one
        // line. Byte 0x07 gives the digits 0 and 7: \x07.
        out += "\\x";
        out += HEX_DIGITS[byte >> 4];
        out += HEX_DIGITS[byte & 0xF];
    } else {
        out += c;
    }
}

// A character a terminal shows as written. Not the C1 controls (U+0080 to
// U+009F), which some terminals obey, nor the characters that show nothing
// or reorder what follows (soft hyphen, zero-width and direction marks,
// a byte-order mark inside the text), which would hide what was given.
bool shown_as_written(std::uint32_t code_point) noexcept {
    struct Range {
        std::uint32_t first;
        std::uint32_t last;
    };
    static constexpr Range HIDDEN[] = {
        {0x00AD, 0x00AD}, {0x061C, 0x061C}, {0x180E, 0x180E}, {0x200B, 0x200F},   {0x2028, 0x202E},
        {0x2060, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xE0000, 0xE007F},
    };
    return code_point >= 0xA0 && std::ranges::none_of(HIDDEN, [code_point](const Range& range) {
               return code_point >= range.first && code_point <= range.last;
           });
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Sequence sequence = utf8_sequence_at(text, at);
        if (sequence.length > 1 && shown_as_written(sequence.code_point)) {
            out += text.substr(at, sequence.length);
            at += sequence.length;
        } else {
            append_printable(out, text[at++]);
        }
    }
    return out;
}

std::string quoted(std::string_view text, char mark, bool cut) {
    std::string out(1, mark);
    out += printable(text);
    // Added after escaping and inside the closing mark.
    if (cut) {
        out += "...";
    }
    out += mark;
    return out;
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            const std::size_t length = utf8_sequence_at(text, at).length;
            out += length == 0 ? std::string_view("\\ufffd") : text.substr(at, length);
            // A malformed byte has length 0, so the step is at least 1 or the loop would never
            // end. Each such byte gets its own replacement: E2 82, cut short, gives two.
            at += std::max<std::size_t>(length, 1);
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += HEX_DIGITS[byte >> 4];
                out += HEX_DIGITS[byte & 0xF];
            } else {
                out += c;
            }
        }
        ++at;
    }
    out += '"';
    return out;
}

namespace {

// A character as XML 1.0 allows it in content: control characters other
// than tab become '?'.
char xml_character(char c) noexcept {
    // Without the cast, bytes of multi-byte UTF-8 characters would be negative where char is
    // signed, and would turn into '?'.
    return (static_cast<unsigned char>(c) < 0x20 && c != '\t') ? '?' : c;
}

}  // namespace

// A single pass over the input, so the ampersand of an entity just written is never escaped again.
std::string xml_escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += xml_character(c);
        }
    }
    return out;
}

std::string xml_read_back(std::string_view text) {
    std::string out(text);
    // One byte for one byte, through the same helper as xml_escaped, so that both agree on which
    // characters are replaced.
    std::ranges::transform(out, out.begin(), xml_character);
    return out;
}

std::string roff_escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    // Neither character is changed by the loop, so the front of the output still shows how the
    // text began. The inserted \& prints nothing but keeps the line from starting with a control
    // character.
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) {
        out.insert(0, "\\&");
    }
    return out;
}

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string field = "\"";
    for (const char c : text) {
        // Only quotes change; commas and line breaks stand as they are between the outer quotes.
        // The text a"b,c becomes "a""b,c".
        field += c == '"' ? "\"\"" : std::string(1, c);
    }
    return field + '"';
}

}  // namespace zarn_exchange::tool
