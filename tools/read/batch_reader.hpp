// The request lines of a batch: SENDER RECEIVER COUNT as decimal numbers
// separated by white space, one request per line. Blank lines are skipped,
// '#' starts a comment (on a line of its own or after the numbers), and a
// last line without a line feed still counts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "read/numbers.hpp"
#include "read/tokenizer.hpp"
#include "text/escape.hpp"
#include "text/wording.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange::tool {

struct MalformedLine {
    std::uint64_t line;  // 1-based
    std::string problem;  // `3:5: RECEIVER "-5" is not a decimal number from 0 to 65535`
    std::string text;     // the line, printable, cut after Tokenizer::MAX_SHOWN_LINE bytes
};

// What names a malformed line where batch answers it, so that a driver that
// writes a request and reads its answer is never left waiting:
// "malformed=PROBLEM" in text, {"line":N,"malformed":"PROBLEM"} in JSON.
inline constexpr std::string_view MALFORMED_KEY = "malformed";

// What a reader does at a malformed line unless told otherwise: it stops.
struct StopAtMalformed {
    bool operator()(const MalformedLine& /*line*/) const noexcept { return false; }
};

// Reads requests in pieces and hands each to `on_request(const Request&)`,
// or `on_request(const Request&, std::uint64_t line)`, which returns false to
// stop. A malformed line goes to `on_malformed(const MalformedLine&)`: false
// stops the reader there (malformed() then holds it), true goes on with the
// next line.
template <typename OnRequest, typename OnMalformed = StopAtMalformed>
class BatchReader {
public:
    explicit BatchReader(OnRequest on_request, OnMalformed on_malformed = {})
        : on_request_(std::move(on_request)), on_malformed_(std::move(on_malformed)) {}

    // False when reading stopped: at a malformed line, or on_request said so.
    bool feed(std::string_view bytes) {
        if (!tokenizer_.feed(bytes, *this)) {
            return false;
        }
        // A refused line is read on only as far as its message shows it.
        if (!problem_.empty() && tokenizer_.line_cut()) {
            if (!refuse(MalformedLine{tokenizer_.line(), std::move(problem_),
                                      tokenizer_.shown_line()})) {
                return false;
            }
            skipping_line_ = true;
        }
        return true;
    }
    bool finish() { return tokenizer_.finish(*this); }

    // The malformed line that stopped the reader.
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
        if (skipping_line_ || !problem_.empty()) {
            return true;  // the line is read to its end to show it
        }
        if (fields_ == FIELD_NAMES.size()) {
            problem_ = where(token) + quoted(token.text, '"', token.cut) +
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
        if (skipping_line_) {  // refused already, while it was read
            skipping_line_ = false;
            problem_.clear();
            fields_ = 0;
            return true;
        }
        if (problem_.empty() && fields_ != 0 && fields_ != FIELD_NAMES.size()) {
            // The missing field would follow the line's last byte.
            problem_ = std::to_string(line) + ':' + std::to_string(tokenizer_.column() + 1) +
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
        const Request request{static_cast<std::uint16_t>(values_[0]),
                              static_cast<std::uint16_t>(values_[1]),
                              static_cast<std::uint32_t>(values_[2])};
        if constexpr (std::is_invocable_v<OnRequest&, const Request&, std::uint64_t>) {
            return on_request_(request, line);
        } else {
            return on_request_(request);
        }
    }

    bool refuse(MalformedLine&& line) {
        problem_.clear();
        if (on_malformed_(static_cast<const MalformedLine&>(line))) {
            return true;
        }
        malformed_ = std::move(line);
        return false;
    }

    OnRequest on_request_;
    OnMalformed on_malformed_;
    Tokenizer tokenizer_;
    std::array<std::uint64_t, 3> values_{};
    std::size_t fields_ = 0;
    std::string problem_;
    bool skipping_line_ = false;  // the rest of a line already refused
    std::optional<MalformedLine> malformed_;
};

}  // namespace zarn_exchange::tool
