#include "read/batch_reader.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "read/numbers.hpp"
#include "text/escape.hpp"
#include "text/wording.hpp"

namespace zarn_exchange::tool {
namespace {

std::string where(const Token& token) { return input_place({}, token.line, token.column) + ": "; }

// The blanks a line may hold between its numbers: the tokenizer's separators.
constexpr std::array<bool, 256> BLANK_BYTES = Tokenizer::byte_table();

[[nodiscard]] constexpr bool is_blank(char c) noexcept {
    return BLANK_BYTES[static_cast<unsigned char>(c)];
}

// More digits than this are left to the tokens (leading zeros, a number too
// long): ten cannot overflow the value read.
constexpr std::ptrdiff_t MAX_PLAIN_DIGITS = 10;

}  // namespace

// The form nearly every line has: blanks, then three numbers of decimal
// digits, each within its field's maximum, blanks between them and after, and
// the line feed. Anything else (a comment, a blank line, a fourth field, a
// number refused or long) is read token by token, which gives the same
// request for any line accepted here. The line feed before `end` stops each
// scan, so none watches `end`.
PlainLine BatchReader::read_plain_line(const char* at, const char* const /*end*/,
                                       std::uint64_t line) {
    const auto skip_blanks = [&at] {
        const char* const start = at;
        while (is_blank(*at)) {
            ++at;
        }
        return at != start;
    };
    // The number at `at` within `maximum`, or false.
    const auto read_number = [&at](std::uint64_t maximum, std::uint64_t& value) {
        const char* const digits = at;
        value = 0;
        for (auto digit = static_cast<unsigned char>(*at - '0'); digit <= 9;
             digit = static_cast<unsigned char>(*at - '0')) {
            value = value * 10 + digit;  // wraps only past MAX_PLAIN_DIGITS
            ++at;
        }
        return at != digits && at - digits <= MAX_PLAIN_DIGITS && value <= maximum;
    };
    std::uint64_t sender = 0;
    std::uint64_t receiver = 0;
    std::uint64_t count = 0;
    skip_blanks();
    if (!read_number(REQUEST_FIELDS[0].maximum, sender) || !skip_blanks() ||
        !read_number(REQUEST_FIELDS[1].maximum, receiver) || !skip_blanks() ||
        !read_number(REQUEST_FIELDS[2].maximum, count)) {
        return {};
    }
    skip_blanks();
    if (*at != '\n') {
        return {};
    }
    const bool go_on = sink_.request(
        Request{static_cast<std::uint16_t>(sender), static_cast<std::uint16_t>(receiver),
                static_cast<std::uint32_t>(count)},
        line);
    return {.next = at + 1, .go_on = go_on};
}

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
