#include "render/plan.hpp"

namespace zarn_exchange::tool {

void append_refusal(OutputBuffer& out, const Request& request, const ExchangeError& error) {
    std::array<char, sizeof("65535->65535") - 1> tiles{};
    char* at = detail::append_decimal(tiles.data(), request.sender_logical);
    at = detail::append_text(at, "->");
    at = detail::append_decimal(at, request.receiver_logical);
    out.write(std::string_view(tiles.data(), at));
    out.push_back(' ');
    out.write(ERROR_KEY);
    out.push_back('=');
    out.write(to_string(error));
}

void write_plan_line(OutputBuffer& out, const Answer& answer) {
    const Request& request = answer.request;
    if (const auto& transfer = answer.transfer) {
        out.commit(detail::append_transfer_line(out.reserve<MAX_TRANSFER_LINE_LENGTH>(),
                                                request.sender_logical, transfer->sender.physical,
                                                request.receiver_logical,
                                                transfer->receiver.physical, transfer->plan));
        return;
    }
    append_refusal(out, request, answer.transfer.error());
    out.push_back('\n');
}

JsonStart open_answer_object(OutputBuffer& out, std::string_view file_json) {
    if (file_json.empty()) {
        return JsonStart::AtValue;
    }
    JsonWriter json(out);
    json.open_object().key(FILE_KEY);
    out.write(file_json);
    return JsonStart::InObjectWithMembers;
}

void write_plan_json(OutputBuffer& out, const Answer& answer, const RequestSource& source) {
    const JsonStart start = open_answer_object(out, source.file);
    if (const auto& transfer = answer.transfer) {
        // Batch writes these by the million: in place, where the buffer is.
        JsonWriter json(CharCursor{out.reserve<MAX_PLAN_JSON_LENGTH>()}, start);
        if (start == JsonStart::AtValue) {
            json.open_object();
        }
        write_plan_members(json, answer.request, *transfer, source.line);
        json.close_object();
        json.end_line();
        out.commit(json.end());
        return;
    }
    JsonWriter json(out, start);
    if (start == JsonStart::AtValue) {
        json.open_object();
    }
    write_answer_members(json, answer, source.line);
    json.close_object();
    json.end_line();
}

}  // namespace zarn_exchange::tool
