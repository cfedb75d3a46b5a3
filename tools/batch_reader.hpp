// The request lines of a batch: SENDER RECEIVER COUNT as decimal numbers
// separated by white space, one request per line. Blank lines and lines that
// start with '#' are skipped; a last line without a line feed still counts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "numbers.hpp"
#include "tokenizer.hpp"
#include "transfer.hpp"

namespace zarn_exchange::tool {

struct MalformedLine {
    std::uint64_t line;  // 1-based
    std::string problem;  // `3:5: RECEIVER "-5" is not a decimal number from 0 to 65535`
    std::string text;     // the line, printable, cut after Tokenizer::MAX_SHOWN_LINE bytes
};

// Reads requests in pieces and hands each to `on_request(const Request&)`,
// which returns false to stop. Stops at the first malformed line.
template <typename OnRequest>
class BatchReader {
public:
    explicit BatchReader(OnRequest on_request) : on_request_(std::move(on_request)) {}

    // False when reading stopped: at a malformed line, or on_request said so.
    bool feed(std::string_view bytes) {
        if (!tokenizer_.feed(bytes, *this)) {
            return false;
        }
        // A refused line is read on only as far as its message shows it.
        if (!problem_.empty() && tokenizer_.line_cut()) {
            malformed_ = MalformedLine{tokenizer_.line(), std::move(problem_), tokenizer_.shown_line()};
            return false;
        }
        return true;
    }
    bool finish() { return tokenizer_.finish(*this); }

    [[nodiscard]] const std::optional<MalformedLine>& malformed() const noexcept {
        return malformed_;
    }

private:
    friend class Tokenizer;
    static constexpr std::array<std::string_view, 3> FIELD_NAMES{"SENDER", "RECEIVER", "COUNT"};

    static std::string where(const Token& token) {
        return std::to_string(token.line) + ':' + std::to_string(token.column) + ": ";
    }

    bool token(const Token& token) {
        if (!problem_.empty()) {
            return true;  // the line is read to its end to show it
        }
        if (fields_ == FIELD_NAMES.size()) {
            problem_ = where(token) + '"' + printable(token.text) + (token.cut ? "...\"" : "\"") +
                       " is a fourth field: a request is SENDER RECEIVER COUNT";
            return true;
        }
        const std::uint64_t maximum = fields_ < 2 ? MAX_TILE_ARGUMENT : MAX_COUNT_ARGUMENT;
        const auto value = parse_decimal_token(token, maximum);
        if (!value) {
            problem_ = where(token) + describe_number_problem(FIELD_NAMES[fields_], token.text,
                                                              token.cut, value.error(), maximum);
            return true;
        }
        values_[fields_++] = *value;
        return true;
    }

    bool line_end(std::uint64_t line) {
        if (problem_.empty() && fields_ != 0 && fields_ != FIELD_NAMES.size()) {
            // The missing field would follow the line's last byte.
            problem_ = std::to_string(line) + ':' + std::to_string(tokenizer_.column() + 1) +
                       ": expected SENDER RECEIVER COUNT, found " +
                       std::to_string(fields_) + (fields_ == 1 ? " number" : " numbers");
        }
        if (!problem_.empty()) {
            malformed_ = MalformedLine{line, std::move(problem_), tokenizer_.shown_line()};
            return false;
        }
        const std::size_t fields = fields_;
        fields_ = 0;
        return fields == 0 ||
               on_request_(Request{static_cast<std::uint16_t>(values_[0]),
                                   static_cast<std::uint16_t>(values_[1]),
                                   static_cast<std::uint32_t>(values_[2])});
    }

    OnRequest on_request_;
    Tokenizer tokenizer_{Comments::WholeLine};
    std::array<std::uint64_t, 3> values_{};
    std::size_t fields_ = 0;
    std::string problem_;
    std::optional<MalformedLine> malformed_;
};

}  // namespace zarn_exchange::tool
