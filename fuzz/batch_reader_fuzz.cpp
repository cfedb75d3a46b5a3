// The batch input reader and `batch` itself. The first byte chooses how the
// rest is cut into pieces (its low 6 bits, 0: whole) and the output format
// (bit 6: JSON); the rest is the request text.
//
// Checked: the reader fed in pieces gives the same requests and the same
// outcome as `batch` reading the input whole, and both match a plain
// line-by-line reading of the text ('#' starts a comment anywhere outside a
// number); a malformed input is refused at the first bad line, named by
// number and shown; `batch` answers each request as the planner called
// directly does (JSON with the request's line), then exits 0, 1 when any was
// refused (saying how many on standard error), or 2 with the message naming
// the line. A byte-order mark that starts the input is skipped.
#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <expected>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "harness.hpp"
#include "io/exit_status.hpp"
#include "kept_requests.hpp"
#include "pieces.hpp"
#include "read/batch_reader.hpp"
#include "read/tokenizer.hpp"
#include "text/escape.hpp"
#include "zarn_exchange/error.hpp"
#include "zarn_exchange/format.hpp"
#include "zarn_exchange/plan.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_fuzz {
namespace {

namespace zx = zarn_exchange;
namespace tool = zarn_exchange::tool;

constexpr std::string_view BLANKS = " \t\r\v\f";

struct Outcome {
    std::vector<zx::Request> requests;
    std::optional<tool::MalformedLine> malformed;
};

void read(std::string_view text, std::size_t piece, Outcome& outcome) {
    zx::testing::KeptRequests kept;
    tool::BatchReader reader(kept);
    if (zx::testing::feed_in_pieces(reader, text, piece)) {
        reader.finish();
    }
    outcome.requests = kept.requests;
    outcome.malformed = reader.malformed();
}

// The text read one line at a time, without the tokenizer.
struct Expected {
    std::vector<zx::Request> requests;
    std::vector<std::uint64_t> lines;  // of each request
    std::uint64_t bad_line = 0;  // 0: none
    std::string_view bad_text;
};

void expect(std::string_view text, Expected& expected) {
    expected.requests.clear();
    expected.lines.clear();
    expected.bad_line = 0;
    expected.bad_text = {};
    static std::vector<std::string_view> lines;
    static std::vector<std::string_view> fields;
    split_lines(text, lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        split_fields(lines[i].substr(0, lines[i].find('#')), BLANKS, fields);
        if (fields.empty()) {
            continue;
        }
        std::uint64_t values[3] = {};
        bool good = fields.size() == 3;
        for (std::size_t f = 0; good && f < 3; ++f) {
            good = is_decimal(fields[f], f < 2 ? 0xFFFF : 0xFFFFFFFF, values[f],
                              tool::Tokenizer::MAX_TOKEN_LENGTH);
        }
        if (!good) {
            expected.bad_line = i + 1;
            expected.bad_text = lines[i];
            return;
        }
        expected.requests.push_back({static_cast<std::uint16_t>(values[0]),
                                     static_cast<std::uint16_t>(values[1]),
                                     static_cast<std::uint32_t>(values[2])});
        expected.lines.push_back(i + 1);
    }
}

std::string describe(const Outcome& outcome) {
    std::string text = std::to_string(outcome.requests.size()) + " requests";
    if (outcome.malformed) {
        text += ", malformed line " + std::to_string(outcome.malformed->line) + ": " +
                outcome.malformed->problem + " | " + outcome.malformed->text;
    }
    return text;
}

std::string hex_word(std::uint32_t word) { return std::string(zx::format_word(word).view()); }

void require_json_row(const nlohmann::json& row, const zx::Row& words, std::string_view line) {
    require(row.is_array() && row.size() == words.size(), "JSON row of nine words",
            [&] { return std::string(line); });
    for (std::size_t i = 0; i < words.size(); ++i) {
        require(row[i] == hex_word(words[i]), "JSON row word equals the planner's",
                [&] { return std::string(line); });
    }
}

// {"name":"Schedule","value":"sender delay"}: the error's name and its
// payload, the one field's value or an object of named fields.
nlohmann::json error_object(const zx::ExchangeError& error) {
    nlohmann::json object{{"name", error.name()}};
    zx::visit_fields(error, [&object](const auto& /*payload*/, const auto&... field) {
        if constexpr (sizeof...(field) == 1) {
            ((object["value"] = field.second), ...);
        } else if constexpr (sizeof...(field) > 1) {
            ((object["value"][std::string(field.first)] = field.second), ...);
        }
    });
    return object;
}

// The JSON object batch writes for a request, checked in full: parsed, and
// each member that names the request and its answer compared.
void check_json_parsed(std::string_view line, const zx::Request& request, std::uint64_t input_line,
                       const std::expected<zx::Plan, zx::ExchangeError>& plan) {
    const auto object = nlohmann::json::parse(line, nullptr, false);
    require(object.is_object(), "batch JSON line is an object", [&] { return std::string(line); });
    require(object.value("line", std::uint64_t{0}) == input_line, "JSON line names its input line",
            [&] { return std::string(line); });
    require(object.value("sender_logical", -1) == request.sender_logical &&
                object.value("receiver_logical", -1) == request.receiver_logical &&
                object.value("count", std::int64_t{-1}) == std::int64_t{request.count},
            "JSON line names its request", [&] { return std::string(line); });
    if (plan) {
        require(!object.contains("error"), "planned request has no error",
                [&] { return std::string(line); });
        require(object.value("sender_physical", -1) ==
                        zx::k410_logical_to_physical(request.sender_logical) &&
                    object.value("receiver_physical", -1) ==
                        zx::k410_logical_to_physical(request.receiver_logical),
                "JSON physical tiles", [&] { return std::string(line); });
        require_json_row(object["sender"], plan->sender, line);
        require_json_row(object["receiver"], plan->receiver, line);
    } else {
        require(object.value("error", std::string()) == zx::to_string(plan.error()),
                "JSON refusal names the planner's error", [&] { return std::string(line); });
        require(object.contains("exchange_error") &&
                    object["exchange_error"] == error_object(plan.error()),
                "JSON refusal gives the planner's error as data",
                [&] { return std::string(line); });
    }
}

// Where the text of an expected line goes, piece by piece: appended to a
// string, or matched against the line batch wrote, without building it.
struct TextBuilder {
    std::string& text;
    void operator()(std::string_view piece) { text += piece; }
};

struct TextMatcher {
    std::string_view rest;  // of the line, not matched yet
    bool same = true;
    void operator()(std::string_view piece) {
        same = same && rest.starts_with(piece);
        if (same) {
            rest.remove_prefix(piece.size());
        }
    }
    [[nodiscard]] bool matched() const { return same && rest.empty(); }
};

// A number in decimal, as JSON writes it.
template <typename Out, typename Number>
void put_number(Out& out, Number value) {
    char digits[24];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), value);
    out(std::string_view(digits, written.ptr));
}

// A planner's text as a JSON string: it holds no control bytes, only quotes
// may need escaping.
template <typename Out>
void put_json_string(Out& out, std::string_view value) {
    out("\"");
    for (std::size_t at = value.find_first_of("\"\\"); at != std::string_view::npos;
         at = value.find_first_of("\"\\")) {
        out(value.substr(0, at));
        out("\\");
        out(value.substr(at, 1));
        value.remove_prefix(at + 1);
    }
    out(value);
    out("\"");
}

// "name":number, after a comma unless it is the object's first member.
template <typename Out, typename Number>
void put_member(Out& out, std::string_view name, Number value, bool first = false) {
    out(first ? "\"" : ",\"");
    out(name);
    out("\":");
    put_number(out, value);
}

template <typename Out, typename Value>
void put_json_value(Out& out, const Value& value) {
    if constexpr (std::is_arithmetic_v<Value>) {
        put_number(out, value);
    } else {
        put_json_string(out, value);
    }
}

// The same object as batch writes it, byte for byte, member by member. A
// line equal to it passes every check of check_json_parsed (the set-up
// makes sure of that); any other line, which may differ only in how it is
// laid out, is parsed and checked in full. Parsing every line would cost
// most of the time of a run.
template <typename Out>
void put_json_line(Out& out, const zx::Request& request, std::uint64_t input_line,
                   const std::expected<zx::Plan, zx::ExchangeError>& plan) {
    out("{");
    put_member(out, "line", input_line, /*first=*/true);
    put_member(out, "sender_logical", request.sender_logical);
    put_member(out, "receiver_logical", request.receiver_logical);
    put_member(out, "count", request.count);
    if (!plan) {
        out(",\"error\":");
        put_json_string(out, zx::to_string(plan.error()));
        out(",\"exchange_error\":{\"name\":");
        put_json_string(out, plan.error().name());
        zx::visit_fields(plan.error(), [&out](const auto& /*payload*/, const auto&... field) {
            if constexpr (sizeof...(field) == 1) {
                out(",\"value\":");
                (put_json_value(out, field.second), ...);
            } else if constexpr (sizeof...(field) > 1) {
                out(",\"value\":{");
                std::string_view separator;
                ((out(separator), put_json_string(out, field.first), out(":"),
                  put_json_value(out, field.second), separator = ","),
                 ...);
                out("}");
            }
        });
        out("}}\n");
        return;
    }
    const std::uint16_t sender = zx::k410_logical_to_physical(request.sender_logical);
    const std::uint16_t receiver = zx::k410_logical_to_physical(request.receiver_logical);
    const zx::Timing timing = zx::route_timing(sender, receiver);
    put_member(out, "sender_physical", sender);
    put_member(out, "receiver_physical", receiver);
    put_member(out, "direction", timing.direction);
    put_member(out, "mux_time", timing.mux_time);
    put_member(out, "sender_delay", timing.sender_delay);
    put_member(out, "receiver_phase", timing.receiver_phase);
    for (const auto& [name, row] : {std::pair{",\"sender\":[", &plan->sender},
                                    std::pair{"],\"receiver\":[", &plan->receiver}}) {
        out(name);
        for (std::size_t i = 0; i < row->size(); ++i) {
            out(i == 0 ? "\"" : ",\"");
            out(hex_word((*row)[i]));
            out("\"");
        }
    }
    out("]}\n");
}

// "S->R error=<error>": a refused request, as its line and batch's summary
// of refusals name it.
template <typename Out>
void put_refusal(Out& out, const zx::Request& request, const zx::ExchangeError& error) {
    put_number(out, request.sender_logical);
    out("->");
    put_number(out, request.receiver_logical);
    out(" error=");
    out(zx::to_string(error));
}

// The line batch writes as text: the planner's transfer line, or the refusal.
template <typename Out>
void put_text_line(Out& out, const zx::Request& request,
                   const std::expected<zx::Plan, zx::ExchangeError>& plan) {
    if (!plan) {
        put_refusal(out, request, plan.error());
        out("\n");
        return;
    }
    out(zx::format_transfer_line(
            request.sender_logical, zx::k410_logical_to_physical(request.sender_logical),
            request.receiver_logical, zx::k410_logical_to_physical(request.receiver_logical), *plan)
            .view());
}

std::string json_line_of(const zx::Request& request, std::uint64_t input_line,
                         const std::expected<zx::Plan, zx::ExchangeError>& plan) {
    std::string text;
    TextBuilder builder{text};
    put_json_line(builder, request, input_line, plan);
    return text;
}

const zx::Topology& k410() {
    static const zx::Topology topology = zx::Topology::k410();
    return topology;
}

// One output line against the planner's answer for `request`, read from
// line `input_line`; the first refusal's summary goes to `first_refusal`.
void check_answer(std::string_view line, const zx::Request& request, std::uint64_t input_line,
                  bool json, std::string& first_refusal, std::uint64_t& refused) {
    const auto plan =
        k410().point_to_point(request.sender_logical, request.receiver_logical, request.count);
    if (!plan && refused++ == 0) {
        first_refusal = "<stdin>:" + std::to_string(input_line) + ": ";
        TextBuilder builder{first_refusal};
        put_refusal(builder, request, plan.error());
    }
    TextMatcher matcher{line};
    if (json) {
        put_json_line(matcher, request, input_line, plan);
        if (!matcher.matched()) {
            check_json_parsed(line, request, input_line, plan);
        }
        return;
    }
    put_text_line(matcher, request, plan);
    require(matcher.matched(), "batch line equals the planner's answer", [&] {
        std::string expected;
        TextBuilder builder{expected};
        put_text_line(builder, request, plan);
        return shown(line) + "\nexpected " + shown(expected);
    });
}

}  // namespace

void setup() {
    // The object built here must itself pass the full checks, for a plan
    // and for refusals (one of them holding quotes), or lines equal to it
    // would pass unchecked.
    for (const zx::Request request : {zx::Request{0, 1, 53}, zx::Request{5, 5, 53},
                                      zx::Request{0, 1, 0}, zx::Request{9000, 1, 53}}) {
        const auto plan =
            k410().point_to_point(request.sender_logical, request.receiver_logical, request.count);
        check_json_parsed(json_line_of(request, 12, plan), request, 12, plan);
    }
    for (const zx::ExchangeError error :
         {zx::ExchangeError(zx::ExchangeError::Schedule{zx::ExchangeError::SENDER_DELAY}),
          zx::ExchangeError(zx::ExchangeError::PlanOffsetRange{70, 64})}) {
        const std::expected<zx::Plan, zx::ExchangeError> refused = std::unexpected(error);
        check_json_parsed(json_line_of({0, 1, 53}, 1, refused), {0, 1, 53}, 1, refused);
    }
    // And batch writes it so: were its layout to change, every line would
    // take the slow path of a full parse, and the target would crawl.
    const Captured run = capture("0 1 53\n5 5 53\n0 1 0\n", [] {
        return run_tool({"batch", "--format", "json"});
    });
    std::string expected;
    for (std::uint64_t line = 1;
         const zx::Request request :
         {zx::Request{0, 1, 53}, zx::Request{5, 5, 53}, zx::Request{0, 1, 0}}) {
        expected += json_line_of(
            request, line++,
            k410().point_to_point(request.sender_logical, request.receiver_logical, request.count));
    }
    require(run.out == expected, "batch writes the objects this target builds",
            [&] { return shown(run.out) + "\nexpected " + shown(expected); });
}

void check_input(std::string_view data) {
    if (data.empty()) {
        return;
    }
    const auto control = static_cast<unsigned char>(data[0]);
    const std::size_t piece = control & 0x3FU;
    const bool json = (control & 0x40U) != 0;
    // The reader sees the input without the mark that reading it skips.
    const std::string_view input = data.substr(1);
    const std::string_view text = without_byte_order_mark(input);

    // Kept from run to run, with their memory.
    static Outcome pieces;
    static Expected expected;
    static Captured run;
    static std::vector<std::string_view> lines;

    // The reader fed in pieces against the line-by-line reading. `batch`
    // below reads the same input whole: its answers and its message for a
    // malformed line hold the whole reading to the same outcome.
    read(text, piece, pieces);
    expect(text, expected);
    require(pieces.requests == expected.requests, "requests match a line-by-line reading", [&] {
        return std::string("pieces of " + std::to_string(piece) + ": " + describe(pieces) +
                           "\nexpected " + std::to_string(expected.requests.size()));
    });
    require(pieces.malformed.has_value() == (expected.bad_line != 0),
            "refused exactly when a line is malformed", [&] {
                return std::string("pieces of " + std::to_string(piece) + ": " + describe(pieces) +
                                   "\nexpected bad line " + std::to_string(expected.bad_line));
            });
    if (pieces.malformed) {
        const auto& malformed = *pieces.malformed;
        require(malformed.line == expected.bad_line, "the malformed line's number",
                [&] { return std::string(describe(pieces)); });
        require(malformed.problem.starts_with(std::to_string(expected.bad_line) + ":"),
                "the problem starts with the line number",
                [&] { return std::string(describe(pieces)); });
        const std::size_t kept = tool::Tokenizer::MAX_SHOWN_LINE;
        const std::string shown_line = tool::printable(expected.bad_text.substr(0, kept)) +
                                       (expected.bad_text.size() > kept ? "..." : "");
        require(malformed.text == shown_line, "the malformed line is shown",
                [&] { return std::string(describe(pieces) + "\nexpected " + shown_line); });
    }

    static const std::vector<std::string> text_batch{"batch"};
    static const std::vector<std::string> json_batch{"batch", "--format", "json"};
    capture(run, input, [json] { return run_tool(json ? json_batch : text_batch); });
    split_lines(run.out, lines);
    require(lines.size() == expected.requests.size() && (run.out.empty() || run.out.back() == '\n'),
            "one output line per request", [&] { return std::string(run.out); });
    std::uint64_t refused = 0;
    std::string first_refusal;
    std::size_t at = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line(run.out.data() + at, lines[i].size() + 1);
        at += line.size();
        check_answer(line, expected.requests[i], expected.lines[i], json, first_refusal, refused);
    }
    if (pieces.malformed) {
        const std::string message = "zarn-exchange: batch: <stdin>:" + pieces.malformed->problem +
                                    "\n  line " + std::to_string(pieces.malformed->line) + ": " +
                                    pieces.malformed->text + "\n";
        require(run.status == tool::EXIT_BAD_INPUT && run.err == message,
                "malformed input: status 2 and the message naming the line, as read in pieces",
                [&] {
                    return std::string(std::to_string(run.status) + " " + shown(run.err) +
                                       "\nexpected " + shown(message));
                });
    } else {
        const std::size_t requests = expected.requests.size();
        const std::string summary = refused == 0 ? std::string()
                                                 : "zarn-exchange: batch: the planner refused " +
                                                       std::to_string(refused) + " of " +
                                                       std::to_string(requests) +
                                                       (requests == 1 ? " request" : " requests") +
                                                       "; the first: " + first_refusal + "\n";
        require(
            run.status == (refused != 0 ? tool::EXIT_REFUSED : tool::EXIT_OK) && run.err == summary,
            "status 0, or 1 with how many were refused on standard error", [&] {
                return std::string(std::to_string(run.status) + " " + shown(run.err) +
                                   "\nexpected " + shown(summary));
            });
    }
}

}  // namespace zarn_fuzz
