#include "render/plan.hpp"

namespace zarn_exchange::tool {

Answer answer_of(const PlanExplanation& transfer) noexcept {
    Answer answer{.request = {transfer.sender_logical, transfer.receiver_logical, transfer.count},
                  .plan = transfer.plan};
    if (transfer.plan) {
        answer.sender_physical = transfer.sender->physical;
        answer.receiver_physical = transfer.receiver->physical;
        answer.timing = *transfer.timing;
    }
    return answer;
}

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
    if (answer.plan) {
        out.commit(detail::append_transfer_line(
            out.reserve<MAX_TRANSFER_LINE_LENGTH>(), request.sender_logical, answer.sender_physical,
            request.receiver_logical, answer.receiver_physical, *answer.plan));
        return;
    }
    append_refusal(out, request, answer.plan.error());
    out.push_back('\n');
}

void write_plan_json(OutputBuffer& out, const Answer& answer, const RequestSource& source) {
    const JsonStart start = source.file.empty() ? JsonStart::AtValue
                                                : JsonStart::InObjectWithMembers;
    if (!source.file.empty()) {
        out.write("{\"file\":");
        out.write(source.file);
    }
    const auto write_object = [&answer, &source, start](auto& text) {
        JsonWriter json(text, start);
        if (start == JsonStart::AtValue) {
            json.open_object();
        }
        write_answer_members(json, answer, source.line);
        json.close_object();
        text.push_back('\n');
    };
    if (answer.plan) {  // batch writes these by the million: in place, where the buffer is
        CharCursor cursor{out.reserve<MAX_PLAN_JSON_LENGTH>()};
        write_object(cursor);
        out.commit(cursor.at);
    } else {
        write_object(out);
    }
}

}  // namespace zarn_exchange::tool
