/*
 * Renders an ExchangeError as text: its name, then its fields if it has any. to_string visits the
 * fields and hands each value to append_value, which quotes and escapes text and writes numbers in
 * decimal.
 */
#include "zarn_exchange/error.hpp"

#include <string>
#include <type_traits>

#include "zarn_exchange/format.hpp"

namespace zarn_exchange {
namespace {

// Quoted, with the escapes a reader of the rendering expects: \" \\ \t \r \n
// \0, and \u{..} for any other control character.
void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\0': out += "\\0"; break;
        default:
            // Without the cast, a signed char would make the bytes of UTF-8 text negative, hence
            // below 0x20, and they would be escaped instead of copied.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                const auto code = static_cast<unsigned char>(c);  // below 0x80: two digits
                out += "\\u{";
                if (code >= 16) {
                    out += HEX_DIGITS[code / 16];
                }
                out += HEX_DIGITS[code % 16];
                out += '}';
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Text must arrive as exactly std::string_view; any other type has to suit std::to_string or this
// does not compile.
template <typename Value>
void append_value(std::string& out, const Value& value) {
    if constexpr (std::is_same_v<Value, std::string_view>) {
        append_quoted(out, value);
    } else {
        out += std::to_string(value);
    }
}

}  // namespace

std::string to_string(const ExchangeError& error) {
    std::string out(error.name());
    visit_fields(error, [&out](const auto& /*payload*/, const auto&... field) {
        if constexpr (sizeof...(field) != 0) {
            // Named fields as a struct, an unnamed one as a tuple.
            const bool named = !(field.first.empty() && ...);
            // A single unnamed field gives Schedule("send instruction operand"); one named field
            // is enough for the struct form.
            out += named ? " { " : "(";
            bool first = true;
            const auto append_field = [&](const auto& one) {
                out += first ? "" : ", ";
                first = false;
                if (named) {
                    out += one.first;
                    out += ": ";
                }
                append_value(out, one.second);
            };
            (append_field(field), ...);
            out += named ? " }" : ")";
        }
    });
    return out;
}

}  // namespace zarn_exchange
