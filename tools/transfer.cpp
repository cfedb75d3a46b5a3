#include "transfer.hpp"

#include <string>

#include "zarn_exchange/decode.hpp"
#include "zarn_exchange/format.hpp"
#include "zarn_exchange/route.hpp"

namespace zarn_exchange::tool {
namespace {

// Room for the longest JSON object of a transfer, explanation included.
constexpr std::size_t MAX_JSON_LENGTH = 4096;

char* append_signed(char* out, std::int32_t value) noexcept {
    if (value < 0) {
        *out++ = '-';
        return append_decimal(out, 0U - static_cast<std::uint32_t>(value));
    }
    return append_decimal(out, static_cast<std::uint32_t>(value));
}

char* append_json_number(char* out, std::string_view name, std::uint32_t value) noexcept {
    *out++ = '"';
    out = append_text(out, name);
    out = append_text(out, "\":");
    return append_decimal(out, value);
}

char* append_json_signed(char* out, std::string_view name, std::int32_t value) noexcept {
    *out++ = '"';
    out = append_text(out, name);
    out = append_text(out, "\":");
    return append_signed(out, value);
}

char* append_json_request(char* out, const Request& request) noexcept {
    *out++ = '{';
    out = append_json_number(out, "sender_logical", request.sender);
    *out++ = ',';
    out = append_json_number(out, "receiver_logical", request.receiver);
    *out++ = ',';
    return append_json_number(out, "count", request.count);
}

char* append_json_row(char* out, std::string_view name, const Row& row) noexcept {
    *out++ = '"';
    out = append_text(out, name);
    out = append_text(out, "\":[");
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i != 0) {
            *out++ = ',';
        }
        *out++ = '"';
        out = append_word(out, row[i]);
        *out++ = '"';
    }
    *out++ = ']';
    return out;
}

// The decoded words after the hex digits: "delay cycles=139".
char* append_json_decoded_row(char* out, std::string_view name, const Row& row) noexcept {
    *out++ = '"';
    out = append_text(out, name);
    out = append_text(out, "\":[");
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i != 0) {
            *out++ = ',';
        }
        const auto line = format_decoded_word(decode_word(row[i]));
        *out++ = '"';
        out = append_text(out, line.view().substr(WORD_TEXT_LENGTH + 2));
        *out++ = '"';
    }
    *out++ = ']';
    return out;
}

// The number of words up to the closing word; the rest of a row is 0.
std::size_t used_words(const Row& row) noexcept {
    std::size_t used = row.size();
    while (used > 0 && row[used - 1] == 0) {
        --used;
    }
    return used;
}

void write_decoded_row(Output& out, std::string_view title, const Row& row) {
    out.write(title);
    const std::size_t used = used_words(row);
    for (std::size_t i = 0; i < used; ++i) {
        out.write("    ");
        out.write(std::to_string(i));
        out.write("  ");
        out.write(format_decoded_word(decode_word(row[i])).view());
        out.write("\n");
    }
    if (used + 1 < row.size()) {
        out.write("       words " + std::to_string(used) +
                  (used + 2 == row.size() ? " and " : " to ") + std::to_string(row.size() - 1) +
                  " are 0\n");
    } else if (used + 1 == row.size()) {
        out.write("       word " + std::to_string(used) + " is 0\n");
    }
}

std::string tile_description(std::uint16_t logical, std::uint16_t physical) {
    return "logical " + std::to_string(logical) + ", physical " + std::to_string(physical) +
           ": row " + std::to_string(physical / TILES_PER_ROW) + ", position " +
           std::to_string(physical % TILES_PER_ROW) + "\n";
}

}  // namespace

void write_transfer_text(Output& out, const Transfer& transfer) noexcept {
    out.commit(append_transfer_line(out.reserve(MAX_TRANSFER_LINE_LENGTH), transfer.request.sender,
                                    transfer.sender_physical, transfer.request.receiver,
                                    transfer.receiver_physical, transfer.plan));
}

void write_transfer_json(Output& out, const Transfer& transfer, bool explain) noexcept {
    const Timing timing = transfer.timing();
    char* p = append_json_request(out.reserve(MAX_JSON_LENGTH), transfer.request);
    *p++ = ',';
    p = append_json_number(p, "sender_physical", transfer.sender_physical);
    *p++ = ',';
    p = append_json_number(p, "receiver_physical", transfer.receiver_physical);
    *p++ = ',';
    p = append_json_number(p, "direction", timing.direction);
    *p++ = ',';
    p = append_json_signed(p, "mux_time", timing.mux_time);
    *p++ = ',';
    p = append_json_signed(p, "sender_delay", timing.sender_delay);
    *p++ = ',';
    p = append_json_number(p, "receiver_phase", timing.receiver_phase);
    *p++ = ',';
    p = append_json_row(p, "sender", transfer.plan.sender);
    *p++ = ',';
    p = append_json_row(p, "receiver", transfer.plan.receiver);
    if (explain) {
        *p++ = ',';
        p = append_json_number(p, "sender_row", transfer.sender_physical / TILES_PER_ROW);
        *p++ = ',';
        p = append_json_number(p, "sender_position", transfer.sender_physical % TILES_PER_ROW);
        *p++ = ',';
        p = append_json_number(p, "receiver_row", transfer.receiver_physical / TILES_PER_ROW);
        *p++ = ',';
        p = append_json_number(p, "receiver_position", transfer.receiver_physical % TILES_PER_ROW);
        *p++ = ',';
        p = append_json_signed(
            p, "displacement",
            route_displacement(transfer.sender_physical, transfer.receiver_physical));
        *p++ = ',';
        p = append_json_decoded_row(p, "sender_decoded", transfer.plan.sender);
        *p++ = ',';
        p = append_json_decoded_row(p, "receiver_decoded", transfer.plan.receiver);
    }
    p = append_text(p, "}\n");
    out.commit(p);
}

void write_refusal_text(Output& out, const Request& request, const ExchangeError& error) {
    out.write(std::to_string(request.sender) + "->" + std::to_string(request.receiver) +
              " error=" + to_string(error) + "\n");
}

void write_refusal_json(Output& out, const Request& request, const ExchangeError& error) {
    char head[128];
    char* end = append_json_request(head, request);
    out.write({head, static_cast<std::size_t>(end - head)});
    out.write(",\"error\":" + json_string(to_string(error)) + "}\n");
}

void write_explanation(Output& out, const Transfer& transfer) {
    const Timing timing = transfer.timing();
    const std::uint32_t count = transfer.request.count;
    const std::int32_t displacement =
        route_displacement(transfer.sender_physical, transfer.receiver_physical);
    std::string text;
    text += "  sender          " + tile_description(transfer.request.sender, transfer.sender_physical);
    text += "  receiver        " +
            tile_description(transfer.request.receiver, transfer.receiver_physical);
    text += "  displacement    " + std::to_string(displacement) + "\n";
    text += "  direction       " + std::to_string(timing.direction) +
            (timing.direction == DIRECTION_POSITIVE ? " (positive displacement)\n"
                                                    : " (negative displacement)\n");
    text += "  mux time        " + std::to_string(timing.mux_time) + "\n";
    text += "  sender delay    " + std::to_string(timing.sender_delay) + " = 111 - mux time" +
            (timing.sender_delay < 0 ? ": no start delay word\n" : "\n");
    text += "  receiver phase  " + std::to_string(timing.receiver_phase) + " = 2 x receiver row " +
            std::to_string(transfer.receiver_physical / TILES_PER_ROW) + "\n";
    const std::uint32_t first_packet = std::min(count, MAX_PACKET_WORDS);
    text += "  count           " + std::to_string(count) + (count == 1 ? " word: " : " words: ") +
            std::to_string(first_packet) + " in the send word";
    text += count > MAX_PACKET_WORDS ? ", " + std::to_string(count - MAX_PACKET_WORDS) +
                                           " in the send-off word\n"
                                     : "\n";
    const std::int64_t trailing =
        4 - static_cast<std::int64_t>(timing.sender_delay) - static_cast<std::int64_t>(count);
    text += "  trailing delay  " + std::to_string(trailing) + " = 4 - sender delay - count" +
            (trailing >= 0 ? "\n" : ": none\n");
    text += "  schedule        receiver row for ";
    text += count <= 51   ? "1 to 51 words\n"
            : count == 52 ? "exactly 52 words\n"
                          : "53 words and more\n";
    out.write(text);
    write_decoded_row(out, "  sender row\n", transfer.plan.sender);
    write_decoded_row(out, "  receiver row\n", transfer.plan.receiver);
}

std::string refusal_message(const Request& request, const ExchangeError& error) {
    return "cannot plan " + std::to_string(request.sender) + "->" +
           std::to_string(request.receiver) + " (" + std::to_string(request.count) +
           (request.count == 1 ? " word): " : " words): ") + to_string(error);
}

std::string json_string(std::string_view text) {
    static constexpr std::string_view hex_digits = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex_digits[byte >> 4];
                out += hex_digits[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

}  // namespace zarn_exchange::tool
