#include "render/plan.hpp"

#include <string>

#include "zarn_exchange/format.hpp"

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

void write_plan_line(OutputBuffer& out, const Answer& answer) {
    const Request& request = answer.request;
    if (answer.plan) {
        out.commit(append_transfer_line(
            out.reserve<MAX_TRANSFER_LINE_LENGTH>(), request.sender_logical, answer.sender_physical,
            request.receiver_logical, answer.receiver_physical, *answer.plan));
        return;
    }
    constexpr std::size_t MAX_TILE_PAIR_LENGTH = sizeof("65535->65535") - 1;
    char* at = out.reserve<MAX_TILE_PAIR_LENGTH>();
    at = append_decimal(at, request.sender_logical);
    at = append_text(at, "->");
    out.commit(append_decimal(at, request.receiver_logical));
    out.write(" error=");
    out.write(to_string(answer.plan.error()));
    out.push_back('\n');
}

void write_plan_json(OutputBuffer& out, const Answer& answer, const RequestSource& source) {
    const JsonStart start = source.file.empty() ? JsonStart::AtValue
                                                : JsonStart::InObjectWithMembers;
    if (!source.file.empty()) {
        out.write("{\"file\":");
        out.write(source.file);
    }
    if (answer.plan) {  // batch writes these by the million: in place, where the buffer is
        CharCursor cursor{out.reserve<MAX_PLAN_JSON_LENGTH>()};
        JsonWriter json(cursor, start);
        if (start == JsonStart::AtValue) {
            json.open_object();
        }
        write_answer_members(json, answer, source.line);
        json.close_object();
        cursor.push_back('\n');
        out.commit(cursor.at);
        return;
    }
    JsonWriter json(out, start);
    if (start == JsonStart::AtValue) {
        json.open_object();
    }
    write_answer_members(json, answer, source.line);
    json.close_object();
    out.push_back('\n');
}

}  // namespace zarn_exchange::tool
