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

#include "read/tokenizer.hpp"
#include "text/forms.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange::tool {

struct MalformedLine {
    std::uint64_t line;  // 1-based
    std::string problem;  // `3:5: RECEIVER "-5" is not a decimal number from 0 to 65535`
    std::string text;     // the line, printable, cut after Tokenizer::MAX_SHOWN_LINE bytes
};

// What a batch reader hands over, each call returning false to stop.
class RequestSink {
public:
    // A request, read from line `line`.
    virtual bool request(const Request& request, std::uint64_t line) = 0;
    // A malformed line: false stops the reader there (malformed() then holds
    // it), true goes on with the next line. Unless told otherwise, a reader
    // stops.
    virtual bool malformed(const MalformedLine& /*line*/) { return false; }

protected:
    RequestSink() = default;
    RequestSink(const RequestSink&) = default;
    RequestSink& operator=(const RequestSink&) = default;
    RequestSink(RequestSink&&) = default;
    RequestSink& operator=(RequestSink&&) = default;
    ~RequestSink() = default;
};

// Reads requests in pieces and hands each to the sink.
class BatchReader {
public:
    explicit BatchReader(RequestSink& sink) : sink_(sink) {}

    // False when reading stopped: at a malformed line, or the sink said so.
    bool feed(std::string_view bytes);
    bool finish();

    // The malformed line that stopped the reader.
    [[nodiscard]] const std::optional<MalformedLine>& malformed() const noexcept {
        return malformed_;
    }

private:
    friend class Tokenizer;

    // A line of the plain form, read where it lies; any other is tokenized.
    PlainLine read_plain_line(const char* at, const char* end, std::uint64_t line);
    bool token(const Token& token);
    bool line_end(std::uint64_t line);
    bool refuse(MalformedLine&& line);

    RequestSink& sink_;
    Tokenizer tokenizer_;
    std::array<std::uint64_t, 3> values_{};
    std::size_t fields_ = 0;
    std::string problem_;
    bool skipping_line_ = false;  // the rest of a line already refused
    std::optional<MalformedLine> malformed_;
};

}  // namespace zarn_exchange::tool
