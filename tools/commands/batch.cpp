// batch [FILE...]: every request of each file, streamed, one answer a line.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/common.hpp"
#include "commands/registry.hpp"
#include "read/batch_reader.hpp"
#include "render/plan.hpp"
#include "text/escape.hpp"
#include "text/wording.hpp"

namespace zarn_exchange::tool {
namespace {

constexpr FlagHandle KEEP_GOING{"--keep-going"};

// The count of refused requests and the first of them, for the line that
// ends a batch.
struct Refusals {
    // Well-formed requests only, refused or not; malformed lines are counted apart, in
    // run_batch().
    std::uint64_t requests = 0;
    std::uint64_t refused = 0;
    // Set once, when `refused` leaves zero, and kept across all the files.
    std::string first;  // "FILE:LINE: S->R error=..."
};

std::string malformed_message(const Invocation& invocation, const InputFile& file,
                              const MalformedLine& malformed) {
    return invocation.message(file.name() + ':' + malformed.problem + "\n  line " +
                              std::to_string(malformed.line) + ": " + malformed.text);
}

// A malformed line's answer line: "malformed=PROBLEM", which decode reads
// as giving no word, or {"file":...,"line":N,"malformed":"PROBLEM"}.
void write_malformed(OutputBuffer& out, const MalformedLine& malformed, bool json,
                     std::string_view file_json) {
    if (!json) {
        out.write(MALFORMED_KEY);
        out.push_back('=');
        out.write(malformed.problem);
    } else {
        // AtValue means that no object has been opened yet, so the brace is written here;
        // otherwise the members follow what open_answer_object() has already begun. Either way the
        // object is closed below.
        const JsonStart start = open_answer_object(out, file_json);
        JsonWriter writer(out, start);
        if (start == JsonStart::AtValue) {
            writer.open_object();
        }
        writer.member(LINE_KEY, malformed.line).member(MALFORMED_KEY, malformed.problem);
        writer.close_object();
    }
    out.push_back('\n');
}

// The reader's sink: each request planned and answered, each malformed line
// answered or not as --keep-going says.
template <typename OnRequest, typename OnMalformed>
class Answers final : public RequestSink {
public:
    // Keeps references to the two callables, not copies, so both must outlive this object;
    // run_batch() declares them just before it, in the same scope.
    Answers(OnRequest& on_request, OnMalformed& on_malformed)
        : on_request_(on_request), on_malformed_(on_malformed) {}
    // False asks the reader to stop, and run_batch() then finds out why.
    bool request(const Request& request, std::uint64_t line) override {
        return on_request_(request, line);
    }
    bool malformed(const MalformedLine& line) override { return on_malformed_(line); }

private:
    OnRequest& on_request_;
    OnMalformed& on_malformed_;
};

// Reads the inputs in turn through one output, with the counts running across all of them, and
// settles the status only at the end. Bad input outranks refusals: with --keep-going, one refused
// request and one malformed line give both messages on standard error and EXIT_BAD_INPUT.
int run_batch(const Invocation& invocation) {
    std::vector<std::string_view> inputs(invocation.arguments.begin(), invocation.arguments.end());
    if (inputs.empty()) {
        inputs.push_back(STANDARD_INPUT);
    }
    const bool keep_going = invocation[KEEP_GOING];
    // Standard input can be consumed only once, so a second use of it is refused before the
    // topology is loaded or any request is read.
    if (std::find(inputs.begin(), inputs.end(), STANDARD_INPUT) != inputs.end()) {
        if (const auto refused = refuse_standard_input_twice(invocation, "requests", "FILE")) {
            return *refused;
        }
    }
    const auto loaded = load_topology(invocation);
    if (!loaded) {
        // The error is itself the exit status, so nothing more is reported here.
        return loaded.error();
    }
    const Topology& topology = loaded->get();

    Output out(STDOUT_FILENO);
    const bool json = invocation[TEXT_OR_JSON] == OutputFormat::Json;
    Refusals refusals;
    std::uint64_t malformed_lines = 0;
    for (const std::string_view input : inputs) {
        auto file = InputFile::open(input);
        if (!file) {
            // A file that cannot be opened is treated like a malformed line: it ends the batch, or
            // with --keep-going it is counted and passed over, though it gets no answer line.
            if (!keep_going) {
                return stop_at_bad_input(out, invocation.message(file.error()));
            }
            ++malformed_lines;
            // The answers so far go out first, so that the message does not overtake them where
            // both streams end up in one place. If they cannot be written, the message is left
            // out.
            if (out.flush()) {
                report(invocation.message(file.error()));
            }
            continue;
        }
        hint_at_terminal(*file, invocation.message(
                                    "reading requests 'SENDER RECEIVER COUNT' from the terminal"));
        // Each object names its file when it can be told.
        const std::string file_json = inputs.size() > 1 ? json_string(file->given_name()) : "";
        // Answers one request. A refusal is an answer too: it is counted, and then written in the
        // same place and format as a plan, so the output keeps one line per request.
        const auto plan_one = [&](const Request& request, std::uint64_t line) {
            const Answer answer = answer_request(topology, request);
            ++refusals.requests;
            if (!answer.transfer) {
                if (refusals.refused++ == 0) {
                    StringOutput refusal;
                    append_refusal(refusal, request, answer.transfer.error());
                    refusals.first = input_place(file->name(), line) + ": " + refusal.text();
                }
            }
            if (json) {
                write_plan_json(out, answer, {.file = file_json, .line = line});
            } else {
                write_plan_line(out, answer);
            }
            // Once the output has failed, planning the rest of the input would be wasted, so
            // reading stops.
            return !out.failed();
        };
        const auto report_malformed = [&](const MalformedLine& malformed) {
            // Nothing is written or reported here without --keep-going; the reader is stopped and
            // its malformed() is reported after the stream has ended.
            if (!keep_going) {
                return false;
            }
            ++malformed_lines;
            write_malformed(out, malformed, json, file_json);
            // The answer line must be out before its message on standard error, for the same
            // reason as above.
            if (!out.flush()) {
                return false;
            }
            report(malformed_message(invocation, *file, malformed));
            return true;
        };
        Answers answers(plan_one, report_malformed);
        // One reader per file, so that line numbers start again and a malformed line of one file
        // is not seen in the next.
        BatchReader reader(answers);
        // An engaged result is an exit status that ends the batch; otherwise the input was read to
        // its end, or a sink asked to stop, which the two checks below tell apart.
        if (const auto failed = stream_input(
                invocation, *file, out,
                [&reader](std::string_view piece) { return reader.feed(piece); },
                [&reader] { reader.finish(); })) {
            return *failed;
        }
        // Tested before malformed(), because report_malformed() also returns false when its flush
        // fails, and that stop is the output's fault, not the input's.
        if (out.failed()) {
            return out.finish(EXIT_OK);
        }
        if (const auto& malformed = reader.malformed()) {
            return stop_at_bad_input(out, malformed_message(invocation, *file, *malformed));
        }
    }
    // All answers are out before the closing messages, which would otherwise claim a result the
    // user never received.
    if (!out.flush()) {
        return out.finish(EXIT_OK);
    }
    // With 2 of 5 requests refused, the line reads "the planner refused 2 of 5 requests; the
    // first: a.txt:4: " and then that refusal.
    if (refusals.refused != 0) {
        report(invocation.message("the planner refused " + std::to_string(refusals.refused) +
                                  " of " + plural(refusals.requests, "request", "requests") +
                                  "; the first: " + refusals.first));
    }
    // Comes after the refusals' line, so both are shown, but returns first, so that its status
    // prevails.
    if (malformed_lines != 0) {
        report(invocation.message("skipped " + plural(malformed_lines, "malformed line or file",
                                                      "malformed lines or files")));
        return out.finish(EXIT_BAD_INPUT);
    }
    return out.finish(refusals.refused != 0 ? EXIT_REFUSED : EXIT_OK);
}

// Not required but repeated, so any number of files is accepted, none included; run_batch() puts
// standard input in for none.
constexpr std::array ARGUMENTS{
    Argument{.name = "FILE",
             .description = "Files of requests 'SENDER RECEIVER COUNT', one per line ('-': "
                            "standard input, also when no FILE is given)",
             .required = false,
             .repeated = true,
             .completion = Completion::Files}};
constexpr std::array OPTIONS{
    help_option(), format_option(TEXT_OR_JSON),
    KEEP_GOING.described("Answer a malformed line (as below), report it on standard error and go "
                         "on with the next; the status is then 2"),
    topology_option()};
// The element type is spelled out because deduction from literals would give const char*. Adjacent
// literals join into one paragraph and a comma starts the next, so a new paragraph needs the size
// raised too.
constexpr std::array<std::string_view, 2> NOTES{
    "Blank lines are skipped, and '#' starts a comment, on a line of its own or after the three "
    "numbers. A byte-order mark at the start of a file is skipped.",
    "Each request gives one line, in input order: the plan line, or 'S->R error=<error>' for a "
    "request the planner refuses. JSON objects carry the request's \"line\" in its file, and its "
    "\"file\" when more than one is read (bytes of the name that are not UTF-8 become U+FFFD). "
    "After a refusal the batch goes on; at the end one line on standard error says how many "
    "requests were refused, and the status is 1. A malformed line stops the batch with status 2, "
    "after every answer before it has been written; with --keep-going it is answered too, so "
    "that each request line gives one line: 'malformed=LINE:COLUMN: PROBLEM', which decode reads "
    "as giving no word, or in JSON {\"line\":N,\"malformed\":\"LINE:COLUMN: PROBLEM\"}, after its "
    "\"file\" as the other objects carry it."};
constexpr std::array EXAMPLES{Example{.arguments = "requests.txt"},
                              Example{.arguments = "a.txt b.txt --format json"},
                              Example{.input = "printf '0 1 53\\n90 136 1\\n'"}};

}  // namespace

// The only name here outside the unnamed namespace: run_batch() is reached through the `run`
// member, once the command line has been parsed.
constexpr Command batch_command{
    .name = "batch",
    .summary =
        "Plan every request of each FILE in turn (or of standard input): one answer per "
        "request line.",
    .arguments = listed(ARGUMENTS),
    .options = listed(OPTIONS),
    .notes = listed(NOTES),
    .examples = listed(EXAMPLES),
    .exit_statuses = listed(PLANNER_STATUSES),
    .run = run_batch,
};

}  // namespace zarn_exchange::tool
