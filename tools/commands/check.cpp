// check [FILE...]: whether plans are the planner's, read back in every form
// the tool writes them.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/common.hpp"
#include "commands/registry.hpp"
#include "read/plan_reader.hpp"
#include "render/check.hpp"
#include "text/wording.hpp"
#include "zarn_exchange/check.hpp"

namespace zarn_exchange::tool {
namespace {

// The reader's sink: each plan, refusal and record checked and answered
// as soon as it is read.
class Checker final : public PlanSink {
public:
    // The topology and the output are held by reference and must outlive the checker.
    Checker(const Topology& topology, std::string topology_label, bool json, Output& out)
        : topology_(topology), topology_label_(std::move(topology_label)), json_(json), out_(out) {}

    // To be called before a reader feeds this file's plans, since each answer takes its file's
    // name from here. The counts and the first disagreement are not reset: they cover the whole
    // run.
    void start_file(const InputFile& file) {
        file_ = file.name();
        given_ = file.given_name();
    }

    // Rows that name their tiles are held against the plan of that one request; rows without tiles
    // have no request to compare with, so they are looked up among the plans of all pairs.
    bool plan(const PlanRead& read) override {
        if (!read.tiles) {
            return identify(read);
        }
        const NamedTiles& tiles = *read.tiles;
        // Filled with what the input said and moved into hold_to_plan(), which gives it back with
        // the judgement. The count is passed on its own because the input may not state one, in
        // which case the rows' own is used.
        PlanVerdict rows;
        rows.request.sender_logical = tiles.sender_logical;
        rows.request.receiver_logical = tiles.receiver_logical;
        rows.sender_physical = tiles.sender_physical;
        rows.receiver_physical = tiles.receiver_physical;
        rows.plan = read.plan;
        const PlanVerdict verdict = hold_to_plan(topology_, std::move(rows), read.count);
        return answer(read.line, agrees(verdict), verdict);
    }

    // Asks whether the planner would refuse this request in the same way. `planner` starts empty,
    // as what the planner says is not known until hold_to_planner() has run.
    bool refusal(const RefusalRead& read) override {
        const RefusalVerdict verdict =
            hold_to_planner(topology_, {.sender_logical = read.tiles.sender_logical,
                                        .receiver_logical = read.tiles.receiver_logical,
                                        .count = read.count,
                                        .rendering = read.rendering,
                                        .planner = std::nullopt});
        return answer(read.line, agrees(verdict), verdict);
    }

    // Batch's record of a malformed line is readable input but no plan, so it counts as an answer
    // that disagrees and reading goes on. The run then ends with EXIT_REFUSED, not EXIT_BAD_INPUT.
    // Passing a string_view selects the writers' form for plain text.
    bool malformed_record(const RecordRead& record) override {
        return answer(record.line, false, std::string_view(record.problem));
    }

    [[nodiscard]] std::uint64_t answers() const noexcept { return answers_; }
    [[nodiscard]] std::uint64_t disagreements() const noexcept { return disagreements_; }
    [[nodiscard]] const std::string& first_disagreement() const noexcept { return first_; }

private:
    bool identify(const PlanRead& read) {
        // Built once, for the first bare rows: the index of every pair costs
        // more than the rest of a run.
        if (!index_) {
            index_.emplace(topology_);
        }
        // Room for the first PAIRS_NAMED matching pairs, however many match. It is declared here,
        // not inside the lookup, so that it is still alive while answer() writes the result.
        std::array<LogicalPair, PAIRS_NAMED> pairs{};
        const RowsIdentified rows = identify_rows(*index_, read.plan, pairs, topology_label_);
        return answer(read.line, agrees(rows), rows);
    }

    // The common end of every check: counts it, remembers the first disagreement and writes the
    // answer. A template, because the kinds of verdict share no base and the writers are chosen by
    // type.
    template <typename Verdict>
    bool answer(std::uint64_t line, bool agreed, const Verdict& verdict) {
        ++answers_;
        // The count rises only when `agreed` is false, since && stops before it otherwise. For
        // answers that agree, differ and differ again it goes 0, 1, 2, and only the second answer
        // finds it at zero and sets `first_`.
        if (!agreed && disagreements_++ == 0) {
            first_ = input_place(file_, line);
        }
        const CheckPlace place{.file = file_, .given = given_, .line = line};
        if (json_) {
            write_check_json(out_, place, verdict);
        } else {
            write_check_line(out_, place, verdict);
        }
        // False stops the reader, as no later answer could be written. A disagreement does not
        // stop it, so every plan in the input gets its line.
        return !out_.failed();
    }

    const Topology& topology_;
    std::string topology_label_;
    bool json_;
    Output& out_;
    // Empty until the first bare rows, then kept for the later files as well; input whose rows all
    // name their tiles never pays for it.
    std::optional<PairIndex> index_;
    std::string file_;
    std::string given_;
    // Still zero at the end when the inputs held nothing to check, which run_check() treats as bad
    // input.
    std::uint64_t answers_ = 0;
    std::uint64_t disagreements_ = 0;
    std::string first_;  // "FILE:LINE"
};

// Streams each input through a reader of its own into one shared checker, then turns the totals
// into a status. Input that cannot be opened or read as plans ends the run at once with no
// summary; disagreements are only counted, and decide the status after the last file.
int run_check(const Invocation& invocation) {
    std::vector<std::string_view> inputs(invocation.arguments.begin(), invocation.arguments.end());
    if (inputs.empty()) {
        inputs.push_back(STANDARD_INPUT);
    }
    // Standard input can be consumed only once, so another use of it is refused before anything is
    // loaded or read.
    if (std::find(inputs.begin(), inputs.end(), STANDARD_INPUT) != inputs.end()) {
        if (const auto refused = refuse_standard_input_twice(invocation, "plans", "FILE")) {
            return *refused;
        }
    }
    const auto loaded = load_topology(invocation);
    if (!loaded) {
        // The error is already the exit status.
        return loaded.error();
    }
    Output out(STDOUT_FILENO);
    // Declared after the topology and the output it refers to, so it is destroyed before them.
    // There is one for all the files, so that the totals and the index of pairs carry over from
    // file to file.
    Checker checker(loaded->get(), topology_label(invocation),
                    invocation[TEXT_OR_JSON] == OutputFormat::Json, out);
    for (const std::string_view input : inputs) {
        auto file = InputFile::open(input);
        if (!file) {
            return stop_at_bad_input(out, invocation.message(file.error()));
        }
        hint_at_terminal(*file, invocation.message("reading plans from the terminal"));
        checker.start_file(*file);
        // A new reader per file keeps its line numbers and its problem apart from those of the
        // file before; it is given the name so that its problem text can say where it arose.
        PlanReader reader(file->name(), checker);
        if (const auto failed = stream_input(
                invocation, *file, out,
                [&reader](std::string_view piece) { return reader.feed(piece); },
                [&reader] { reader.finish(); })) {
            return *failed;
        }
        // Looked at before the reader's problem: the checker stops a reader only when output has
        // failed, and such a stop must not be taken for a fault of the input.
        if (out.failed()) {
            return out.finish(EXIT_OK);
        }
        // An empty text means that the whole file was read as plans, refusals or records, whether
        // or not they agreed.
        if (!reader.problem().empty()) {
            return stop_at_bad_input(out, invocation.message(reader.problem()));
        }
    }
    // The answers go out before the summary on standard error, and no summary follows if they
    // could not be written.
    if (!out.flush()) {
        return out.finish(EXIT_OK);
    }
    // An empty input (a plan refused upstream, a pipe that broke) would
    // otherwise pass as checked.
    if (checker.answers() == 0) {
        report(invocation.message(NOTHING_TO_CHECK));
        return out.finish(EXIT_BAD_INPUT);
    }
    // One disagreement among many is enough for EXIT_REFUSED. The message gives both counts and
    // the place of the first, such as "a.txt:7", so a long output need not be searched for it.
    if (checker.disagreements() != 0) {
        report(invocation.message(disagreement_message(checker.disagreements(), checker.answers(),
                                                       checker.first_disagreement())));
        return out.finish(EXIT_REFUSED);
    }
    return out.finish(EXIT_OK);
}

// No FILE at all is accepted, and run_check() then reads standard input.
constexpr std::array ARGUMENTS{
    Argument{.name = "FILE",
             .description = "Files of plans, as plan, batch and decode write them ('-': standard "
                            "input, also when no FILE is given)",
             .required = false,
             .repeated = true,
             .completion = Completion::Files}};
constexpr std::array OPTIONS{help_option(), format_option(TEXT_OR_JSON), topology_option()};
// Five paragraphs, to be counted again when one is added. The third is put together at compile
// time, so that the number of pairs it promises follows PAIRS_NAMED, the same constant that sizes
// the array in identify().
constexpr std::array<std::string_view, 5> NOTES{
    "Reads plan lines ('0(0)->1(2) sender=[...] receiver=[...]', with or without the "
    "explanation's indented lines after them), refusal lines ('0->0 error=DuplicateTile'), "
    "batch's records of malformed lines ('malformed=...'), bare rows ('sender=[...] "
    "receiver=[...]'), decode's text of both rows (each headed '# sender row' or '# receiver "
    "row', a word and its decoding a line, which must be the word's own), and JSON objects on one "
    "line: plan's and batch's (with \"count\"), their refusals (\"error\") and records "
    "(\"malformed\"), an object of \"sender\" and \"receiver\" arrays of words, as hexadecimal "
    "strings or decimal numbers, and decode's objects of the words of both rows in order, each "
    "with its \"row\" and \"index\". Blank lines are skipped, and a line that begins with '#' is "
    "a comment.",
    "Rows with their tiles are held against the plan of that request, at the count the input "
    "gives or else the one the rows carry: 'FILE:LINE: 0->1 (53 words): exactly its plan', or the "
    "first word that differs (sender row first), the word the plan has there and its part in the "
    "plan, as 'plan --explain' words it. A physical tile the input gives must be the topology's. "
    "A refusal must be the planner's for its request; a refusal line carries no count, so "
    "Count(N) is held at N words and any other at a count the planner accepts, as the planner "
    "checks the count before anything else.",
    static_text<[] {
        return "Bare rows, which carry no tiles, name the pairs of tiles of the topology whose "
               "plan they are (how many, and the first " +
               decimal_text(PAIRS_NAMED) +
               "), with the count, start delay, direction and receiver phase they carry; or why "
               "no pair's plan is theirs, or the first word no plan holds where it stands. The "
               "index of the topology's pairs is built once, for the first bare rows.";
    }>,
    "JSON gives one object per answer, with its \"file\" and \"line\", the request and rows it "
    "read (so check reads its own objects back) and \"agrees\"; then the \"difference\" (its "
    "\"row\" and \"index\", the \"found\" and \"expected\" words decoded as decode's JSON gives "
    "them, the \"role\" as the explanation's JSON names it, and its \"rule\"), the \"physical\" "
    "tiles that are not the topology's, the \"planner_error\", the identification (\"reading\", "
    "\"pair_count\", \"pairs\", \"reason\", \"reached\") or \"not_a_plan\".",
    "The status is 0 when every plan and refusal is the planner's and all bare rows are some "
    "pair's plan; 1 when any is not, a physical tile is not the topology's, or a record of a "
    "malformed line was read (one line on standard error says how many and the first); 2 for "
    "input that is none of these forms, named by file, line and column, and for input that holds "
    "none at all."};
// Most of these give no arguments of their own, only the command whose output is fed to check,
// since it reads standard input by default.
constexpr std::array EXAMPLES{
    Example{.fed_by = {"plan 0 1 53"}}, Example{.fed_by = {"batch requests.txt"}},
    Example{.arguments = "--format json", .fed_by = {"plan 0 1 53"}},
    Example{.fed_by = {"batch a.txt --format json"}}, Example{.fed_by = {"plan 0 1 53 --explain"}}};

}  // namespace

// Shares PLANNER_STATUSES with batch, so status 1 means a refused request there and a disagreement
// here. run_check() is reached only through the `run` member.
constexpr Command check_command{
    .name = "check",
    .summary =
        "Check that plans are the planner's: one line per plan, refusal or record read, in "
        "every form the tool writes them.",
    .arguments = listed(ARGUMENTS),
    .options = listed(OPTIONS),
    .notes = listed(NOTES),
    .examples = listed(EXAMPLES),
    .exit_statuses = listed(PLANNER_STATUSES),
    .run = run_check,
};

}  // namespace zarn_exchange::tool
