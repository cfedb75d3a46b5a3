#include "zarn_exchange/error.hpp"

#include <cstdio>
#include <string>
#include <type_traits>
#include <variant>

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
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                char escaped[12];
                std::snprintf(escaped, sizeof escaped, "\\u{%x}",
                              static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void append_number(std::string& out, std::string_view name, std::uint32_t value) {
    out += name;
    out += '(';
    out += std::to_string(value);
    out += ')';
}

}  // namespace

std::string to_string(const ExchangeError& error) {
    std::string out;
    std::visit(
        [&out](const auto& payload) {
            using Payload = std::decay_t<decltype(payload)>;
            using E = ExchangeError;
            if constexpr (std::is_same_v<Payload, E::Tile>) {
                append_number(out, "Tile", payload.logical);
            } else if constexpr (std::is_same_v<Payload, E::Count>) {
                append_number(out, "Count", payload.count);
            } else if constexpr (std::is_same_v<Payload, E::Address>) {
                append_number(out, "Address", payload.address);
            } else if constexpr (std::is_same_v<Payload, E::Schedule>) {
                out += "Schedule(";
                append_quoted(out, payload.quantity);
                out += ')';
            } else if constexpr (std::is_same_v<Payload, E::PlanOffsetRange>) {
                out += "PlanOffsetRange { cycles: ";
                out += std::to_string(payload.cycles);
                out += ", maximum: ";
                out += std::to_string(payload.maximum);
                out += " }";
            } else {
                out += kind_name(ExchangeError(payload).kind());
            }
        },
        error.variant());
    return out;
}

}  // namespace zarn_exchange
