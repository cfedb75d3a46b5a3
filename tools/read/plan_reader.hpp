// The plans that `check` reads, in every form the tool writes them: plan
// lines (with or without the explanation's indented lines after them), the
// JSON objects of plan and batch, refusals in text and JSON, batch's records
// of malformed lines, bare rows ("sender=[...] receiver=[...]" or a JSON
// object of the two arrays), and decode's text of both rows, each headed
// "# sender row" or "# receiver row". Fed in pieces of any size, a line at a
// time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarn_exchange/plan.hpp"

namespace zarn_exchange::tool {

// The tiles an input names for a plan or a refusal: the logical tiles, and
// the physical ones where it gives them ("0(0)->1(2)", or a JSON object's
// "sender_physical" and "receiver_physical").
struct NamedTiles {
    std::uint16_t sender_logical = 0;
    std::uint16_t receiver_logical = 0;
    std::optional<std::uint16_t> sender_physical;
    std::optional<std::uint16_t> receiver_physical;
};

// Two rows, at the line where they begin, with the request when the input
// carries it: the tiles, and the count where a JSON object gives it.
struct PlanRead {
    std::uint64_t line = 0;
    std::optional<NamedTiles> tiles;  // none: bare rows
    std::optional<std::uint32_t> count;
    Plan plan{};
};

// A refusal: its tiles, the count where a JSON object gives it, and the
// error's rendering as the input has it ("DuplicateTile", "Count(0)").
struct RefusalRead {
    std::uint64_t line = 0;
    NamedTiles tiles;
    std::optional<std::uint32_t> count;
    std::string rendering;
};

// Batch's answer to a line it could not read: "LINE:COLUMN: PROBLEM".
struct RecordRead {
    std::uint64_t line = 0;
    std::string problem;
};

// A line's JSON object and a value of it, as the reader reads them
// (plan_reader.cpp).
struct PlanJsonValue;
class PlanJsonObject;

// What the reader hands over, each call returning false to stop.
class PlanSink {
public:
    virtual bool plan(const PlanRead& plan) = 0;
    virtual bool refusal(const RefusalRead& refusal) = 0;
    virtual bool malformed_record(const RecordRead& record) = 0;

protected:
    PlanSink() = default;
    PlanSink(const PlanSink&) = default;
    PlanSink& operator=(const PlanSink&) = default;
    PlanSink(PlanSink&&) = default;
    PlanSink& operator=(PlanSink&&) = default;
    ~PlanSink() = default;
};

// Reads lines in pieces and hands each plan, refusal and record to the sink
// as soon as it is complete. Blank lines and '#' comments are skipped. Stops
// at the first line that is none of the forms, with a problem().
class PlanReader {
public:
    // `source` names the input in messages.
    PlanReader(std::string source, PlanSink& sink);

    // False when reading stopped: at bad input, or the sink said so.
    bool feed(std::string_view bytes);
    bool finish();

    // "FILE:LINE:COLUMN: what is wrong"; empty when reading did not stop at
    // bad input.
    [[nodiscard]] const std::string& problem() const noexcept { return problem_; }

    // The longest line read: an explained plan's JSON object is a few
    // kilobytes.
    static constexpr std::size_t MAX_LINE_LENGTH = std::size_t{1} << 20U;

private:
    // decode's text of a plan: the heading of each row, then its words.
    struct DecodedRows {
        std::uint64_t line = 0;  // of the sender row's heading
        std::optional<NamedTiles> tiles;
        std::string tiles_text;  // as the heading gives them, to match the receiver's
        bool json = false;       // decode's JSON, an object a word
        bool receiver = false;   // the receiver row's heading has come
        std::size_t words = 0;   // of the row being read
        Plan plan{};
    };

    bool line(std::string_view text);
    bool fail(std::uint64_t column, std::string message);
    bool heading(std::string_view text, std::size_t first);
    bool decoded_word(std::string_view text, std::size_t first);
    bool plan_line(std::string_view text, std::size_t first, std::size_t end);
    bool refusal_line(std::string_view text, std::size_t first, std::size_t end);
    bool bare_rows(std::string_view text, std::size_t first);
    bool json_object(std::string_view text, std::size_t first);
    bool json_word(const PlanJsonObject& object, const PlanJsonValue& word,
                   const std::optional<NamedTiles>& tiles);
    std::optional<std::uint32_t> word_value(const PlanJsonValue& element);
    bool add_decoded_word(std::uint32_t word);
    bool rows(std::string_view text, std::size_t at, Plan& plan);

    std::string source_;
    PlanSink& sink_;
    std::string problem_;
    std::string pending_;  // the line being read, up to its line feed
    std::uint64_t line_ = 0;
    bool after_answer_ = false;  // the last line was a plan or refusal line
    std::optional<DecodedRows> decoded_;
};

}  // namespace zarn_exchange::tool
