#include "read/batch_reader.hpp"

#include <utility>

#include "read/numbers.hpp"
#include "text/escape.hpp"
#include "text/wording.hpp"

namespace zarn_exchange::tool {
namespace {

std::string where(const Token& token) { return input_place({}, token.line, token.column) + ": "; }

}  // namespace

bool BatchReader::feed(std::string_view bytes) {
    if (!tokenizer_.feed(bytes, *this)) {
        return false;
    }
    // A refused line is read on only as far as its message shows it.
    if (!problem_.empty() && tokenizer_.line_cut()) {
        if (!refuse(
                MalformedLine{tokenizer_.line(), std::move(problem_), tokenizer_.shown_line()})) {
            return false;
        }
        skipping_line_ = true;
    }
    return true;
}

bool BatchReader::finish() { return tokenizer_.finish(*this); }

bool BatchReader::token(const Token& token) {
    if (skipping_line_ || !problem_.empty()) {
        return true;  // the line is read to its end to show it
    }
    if (fields_ == REQUEST_FIELDS.size()) {
        problem_ = where(token) + quoted(token.text, '"', token.cut) +
                   " is a fourth field: a request is SENDER RECEIVER COUNT";
        return true;
    }
    const RequestField& field = REQUEST_FIELDS[fields_];
    const auto value = parse_decimal_token(token, field.maximum);
    if (!value) {
        problem_ = where(token) + describe_number_problem(field.name, token.text, token.cut,
                                                          value.error(), field.maximum);
        return true;
    }
    values_[fields_++] = *value;
    return true;
}

bool BatchReader::line_end(std::uint64_t line) {
    if (skipping_line_) {  // refused already, while it was read
        skipping_line_ = false;
        problem_.clear();
        fields_ = 0;
        return true;
    }
    if (problem_.empty() && fields_ != 0 && fields_ != REQUEST_FIELDS.size()) {
        // The missing field would follow the line's last byte.
        problem_ = input_place({}, line, tokenizer_.column() + 1) +
                   ": expected SENDER RECEIVER COUNT, found " +
                   plural(fields_, "number", "numbers");
    }
    const std::size_t fields = fields_;
    fields_ = 0;
    if (!problem_.empty()) {
        return refuse(MalformedLine{line, std::move(problem_), tokenizer_.shown_line()});
    }
    if (fields == 0) {
        return true;
    }
    return sink_.request(
        Request{static_cast<std::uint16_t>(values_[0]), static_cast<std::uint16_t>(values_[1]),
                static_cast<std::uint32_t>(values_[2])},
        line);
}

bool BatchReader::refuse(MalformedLine&& line) {
    problem_.clear();
    if (sink_.malformed(static_cast<const MalformedLine&>(line))) {
        return true;
    }
    malformed_ = std::move(line);
    return false;
}

}  // namespace zarn_exchange::tool
