// The explorer page's WebAssembly module: the library's planner and the
// tool's render layer behind a few exports, so that every text the page
// shows is the one the tool prints. The page writes its inputs (a topology
// file) into the module's input area, calls an export, and reads the texts
// it left in its slots.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "read/numbers.hpp"
#include "read/plan_reader.hpp"
#include "read/topology_reader.hpp"
#include "read/word_place.hpp"
#include "read/word_reader.hpp"
#include "render/check.hpp"
#include "render/explanation.hpp"
#include "render/map.hpp"
#include "render/plan.hpp"
#include "render/refusal.hpp"
#include "render/words.hpp"
#include "text/escape.hpp"
#include "text/output_buffer.hpp"
#include "text/suggest.hpp"
#include "text/wording.hpp"
#include "zarn_exchange/check.hpp"
#include "zarn_exchange/plan.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange::explorer {
namespace {

using tool::OutputBuffer;
using tool::StringOutput;

// What an export leaves for the page, each text in its slot.
enum class Slot : std::uint8_t {
    PlanLine,     // the plan line as `plan` prints it; empty for a refusal
    PlanJson,     // `plan --format json`
    Decoded,      // the plan line as `decode` shows it
    Explanation,  // `plan --explain`
    Message,      // the refusal or file error, as the tool's message says it
    Map,          // `map --format svg`, with the cells' data attributes
    MapJson,      // `map --format json`
    Metrics,      // the names `map --metric` takes
    MapChanges,   // what turns the map's picture the page has into the new one
    Check,        // `check`'s answers to the rows given
    CheckJson,    // `check --format json`
    CheckWords,   // the decoded rows of each answer that has rows (check_plans)
    Count
};

struct State {
    Topology topology = Topology::k410();
    std::string topology_label = "K410";
    std::optional<tool::TileMap> map;      // the last map drawn
    std::optional<tool::TileMap> picture;  // the map whose picture the page has
    std::optional<PairIndex> pairs;        // the topology's, built when first needed
    std::string input;
    std::uint64_t number = 0;  // the last read by read_number
    std::array<std::string, static_cast<std::size_t>(Slot::Count)> slots;
};

State& state() {
    static State the_state;
    return the_state;
}

std::string& slot(Slot which) { return state().slots[static_cast<std::size_t>(which)]; }

template <typename Write>
void fill(Slot which, Write write) {
    StringOutput out;
    write(out);
    slot(which) = out.text();
}

void clear_slots() {
    for (std::string& text : state().slots) {
        text.clear();
    }
}

// decode's view of a plan line: a heading before each row, a word a line.
class DecodedWords final : public tool::WordSink {
public:
    explicit DecodedWords(OutputBuffer& out) : out_(out) {}
    bool word(std::uint32_t word, const tool::WordPlace& /*place*/) override {
        tool::write_decoded_word(out_, word);
        return true;
    }
    bool row(std::string_view heading) override {
        tool::write_row_heading(out_, heading);
        return true;
    }

private:
    OutputBuffer& out_;
};

// Rows given to check_plans are read as `check` reads its standard input.
constexpr std::string_view CHECKED_INPUT = "<stdin>";
// The separators of CheckWords' records and of their fields.
constexpr std::string_view RECORD = "\x1e";
constexpr std::string_view FIELD = "\x1f";

// check's sink, writing its answers as the tool writes them, text and JSON,
// and each answer with rows as a record of CheckWords:
//   \x1e LINE \x1f AGREES (1 or 0) \x1f the answer's text line
//   then for each row its heading and its words as decode shows them, a
//   line each; after the word that parts from the plan, a line of \x1f and
//   the word the plan has there (\x1f alone when no plan holds the word).
class PageChecker final : public tool::PlanSink {
public:
    PageChecker(const Topology& topology, std::string_view topology_label)
        : topology_(topology), topology_label_(topology_label) {}

    bool plan(const tool::PlanRead& read) override {
        if (!read.tiles) {
            auto& pairs = state().pairs;
            if (!pairs) {
                needs_pairs_ = true;  // the page builds them (build_pairs) and asks again
                return false;
            }
            std::array<LogicalPair, tool::PAIRS_NAMED> room{};
            const tool::RowsIdentified rows =
                tool::identify_rows(*pairs, read.plan, room, topology_label_);
            const auto& malformed = rows.identification.reading.malformed;
            const std::optional<Mark> mark =
                malformed ? std::optional(Mark{malformed->row, malformed->index, std::nullopt})
                          : std::nullopt;
            return answer(read.line, tool::agrees(rows), rows, &read, mark);
        }
        const tool::NamedTiles& tiles = *read.tiles;
        tool::PlanVerdict rows;
        rows.request.sender_logical = tiles.sender_logical;
        rows.request.receiver_logical = tiles.receiver_logical;
        rows.sender_physical = tiles.sender_physical;
        rows.receiver_physical = tiles.receiver_physical;
        rows.plan = read.plan;
        const tool::PlanVerdict verdict =
            tool::hold_to_plan(topology_, std::move(rows), read.count);
        std::optional<Mark> mark;
        if (verdict.check && verdict.check->difference) {
            const WordDifference& difference = *verdict.check->difference;
            mark = Mark{difference.row, difference.index, difference.expected};
        } else if (verdict.reading.malformed) {
            mark = Mark{verdict.reading.malformed->row, verdict.reading.malformed->index,
                        std::nullopt};
        }
        return answer(read.line, tool::agrees(verdict), verdict, &read, mark);
    }

    bool refusal(const tool::RefusalRead& read) override {
        const tool::RefusalVerdict verdict =
            tool::hold_to_planner(topology_, {.sender_logical = read.tiles.sender_logical,
                                              .receiver_logical = read.tiles.receiver_logical,
                                              .count = read.count,
                                              .rendering = read.rendering,
                                              .planner = std::nullopt});
        return answer(read.line, tool::agrees(verdict), verdict, nullptr, std::nullopt);
    }

    bool malformed_record(const tool::RecordRead& record) override {
        return answer(record.line, false, std::string_view(record.problem), nullptr, std::nullopt);
    }

    [[nodiscard]] bool needs_pairs() const noexcept { return needs_pairs_; }
    [[nodiscard]] std::uint64_t answers() const noexcept { return answers_; }
    [[nodiscard]] std::uint64_t disagreements() const noexcept { return disagreements_; }
    [[nodiscard]] const std::string& first_disagreement() const noexcept { return first_; }

    void finish() {
        slot(Slot::Check) = text_.text();
        slot(Slot::CheckJson) = json_.text();
        slot(Slot::CheckWords) = words_.text();
    }

private:
    // The word to mark: where the rows part from the plan, and the word the
    // plan has there, if any.
    struct Mark {
        PlanRow row;
        std::size_t index;
        std::optional<std::uint32_t> expected;
    };

    template <typename Verdict>
    bool answer(std::uint64_t line, bool agreed, const Verdict& verdict, const tool::PlanRead* rows,
                const std::optional<Mark>& mark) {
        ++answers_;
        if (!agreed && disagreements_++ == 0) {
            first_ = tool::input_place(CHECKED_INPUT, line);
        }
        const tool::CheckPlace place{.file = CHECKED_INPUT, .given = CHECKED_INPUT, .line = line};
        StringOutput answer_line;
        tool::write_check_line(answer_line, place, verdict);
        text_.write(answer_line.text());
        tool::write_check_json(json_, place, verdict);
        if (rows != nullptr) {
            write_words(line, agreed, answer_line.text(), *rows, mark);
        }
        return true;
    }

    void write_words(std::uint64_t line, bool agreed, std::string_view answer_line,
                     const tool::PlanRead& rows, const std::optional<Mark>& mark) {
        words_.write(RECORD);
        words_.write(std::to_string(line));
        words_.write(FIELD);
        words_.write(agreed ? "1" : "0");
        words_.write(FIELD);
        words_.write(answer_line);
        std::optional<tool::PlanTiles> tiles;
        if (rows.tiles && rows.tiles->sender_physical && rows.tiles->receiver_physical) {
            const tool::NamedTiles& named = *rows.tiles;
            tiles = tool::PlanTiles{
                {std::to_string(named.sender_logical), std::to_string(*named.sender_physical),
                 std::to_string(named.receiver_logical), std::to_string(*named.receiver_physical)}};
        }
        for (const PlanRow row : {PlanRow::Sender, PlanRow::Receiver}) {
            const bool sender = row == PlanRow::Sender;
            tool::write_row_heading(
                words_,
                tool::row_heading(sender ? tool::RowName::Sender : tool::RowName::Receiver, tiles));
            const auto& words = sender ? rows.plan.sender : rows.plan.receiver;
            for (std::size_t i = 0; i < words.size(); ++i) {
                tool::write_decoded_word(words_, words[i]);
                if (mark && mark->row == row && mark->index == i) {
                    words_.write(FIELD);
                    if (mark->expected) {
                        tool::write_decoded_word(words_, *mark->expected);
                    } else {
                        words_.write("\n");
                    }
                }
            }
        }
    }

    const Topology& topology_;
    std::string_view topology_label_;
    StringOutput text_;
    StringOutput json_;
    StringOutput words_;
    bool needs_pairs_ = false;
    std::uint64_t answers_ = 0;
    std::uint64_t disagreements_ = 0;
    std::string first_;  // "<stdin>:LINE"
};

}  // namespace
}  // namespace zarn_exchange::explorer

using zarn_exchange::explorer::Slot;

// A call of a pure virtual function (which no code here makes) stops the
// module. The C++ run-time's own version prints to standard error first,
// which would make the page provide the system's file functions.
extern "C" [[noreturn]] void __cxa_pure_virtual() { __builtin_trap(); }

// The page's exports. Tiles and counts come as the page read them; the
// library refuses what it refuses, in its own words.
extern "C" {

// Room for `size` bytes of input; the address stays valid until the next call.
[[clang::export_name("input_area")]] char* input_area(std::size_t size) {
    std::string& input = zarn_exchange::explorer::state().input;
    input.resize(size);
    return input.data();
}

[[clang::export_name("text_data")]] const char* text_data(std::uint32_t which) {
    return zarn_exchange::explorer::slot(static_cast<Slot>(which)).data();
}

[[clang::export_name("text_size")]] std::size_t text_size(std::uint32_t which) {
    return zarn_exchange::explorer::slot(static_cast<Slot>(which)).size();
}

// The input area holds the file's name (`name_size` bytes) and then its
// text. 0: the topology is the file's; 1: refused, the message says why, and
// the topology stays as it was.
[[clang::export_name("open_topology")]] int open_topology(std::size_t name_size) {
    using namespace zarn_exchange;
    auto& state = explorer::state();
    explorer::clear_slots();
    const std::string_view input = state.input;
    const std::string name(input.substr(0, name_size));
    tool::TopologyReader reader(name);
    reader.feed(input.substr(name_size));
    auto topology = reader.finish_topology();
    if (!topology) {
        explorer::slot(Slot::Message) = tool::topology_problem(topology.error());
        return 1;
    }
    state.topology = std::move(*topology);
    state.topology_label = tool::printable(name);
    state.pairs.reset();
    return 0;
}

[[clang::export_name("use_k410")]] void use_k410() {
    auto& state = zarn_exchange::explorer::state();
    state.topology = zarn_exchange::Topology::k410();
    state.topology_label = "K410";
    state.pairs.reset();
}

[[clang::export_name("topology_tiles")]] std::size_t topology_tiles() {
    return zarn_exchange::explorer::state().topology.size();
}

// The map of `metric` (its index in the map's list of metrics) for the
// transfers of `count` words from `sender`: its SVG or, when the page kept
// the last picture (`kept`) and the new one has its frame, the changes that
// make it the new picture. 0: drawn; 1: refused, the message says why, and
// the picture is of the tiles alone.
[[clang::export_name("draw_map")]] int draw_map(std::uint32_t metric, std::uint32_t sender,
                                                std::uint32_t count, std::uint32_t kept) {
    using namespace zarn_exchange;
    auto& state = explorer::state();
    explorer::clear_slots();
    state.map.reset();
    if (metric >= tool::MAP_METRICS.size() || sender > tool::MAX_TILE_ARGUMENT) {
        state.picture.reset();
        return 2;  // not a question the page asks
    }
    const tool::MapOrigin origin{
        .from = true, .logical = static_cast<std::uint16_t>(sender), .count = count};
    // A value of the tile alone is drawn as `map --metric logical` draws it:
    // of no transfer, so that no tile is refused as the sender itself.
    const tool::MapMetric chosen = tool::MAP_METRICS[metric].metric;
    auto map = tool::build_map(state.topology, chosen,
                               tool::needs_transfer(chosen) ? std::optional(origin) : std::nullopt,
                               state.topology_label);
    const int status = map ? 0 : 1;
    if (!map) {
        explorer::slot(Slot::Message) =
            tool::map_refusal_message(origin, map.error(), state.topology.size());
        // The tiles still, numbered (`map --metric logical`), so that one can
        // be picked: a map of the tile alone is never refused.
        map = tool::build_map(state.topology, tool::MapMetric::Logical, std::nullopt,
                              state.topology_label);
    }
    bool changed = false;
    if (kept != 0 && state.picture) {
        explorer::fill(Slot::MapChanges, [&](auto& out) {
            changed = tool::write_map_svg_changes(out, *map, *state.picture);
        });
    }
    if (!changed) {
        explorer::fill(Slot::Map, [&](auto& out) { tool::write_map_svg(out, *map, false, true); });
    }
    if (status == 0) {
        state.map = *map;
    }
    state.picture = std::move(*map);
    return status;
}

// The picture the page has as `map --format svg` draws it, with the cells'
// data attributes: what the page saves (its own picture paints the cells on
// a canvas, and keeps only their outlines).
[[clang::export_name("map_svg")]] void map_svg() {
    using namespace zarn_exchange;
    const auto& picture = explorer::state().picture;
    explorer::clear_slots();
    if (picture) {
        explorer::fill(Slot::Map,
                       [&](auto& out) { tool::write_map_svg(out, *picture, false, true); });
    }
}

// The last map drawn as `map --format json` gives it, when the page first
// needs its records (a hover), not with every map.
[[clang::export_name("map_json")]] void map_json() {
    using namespace zarn_exchange;
    const auto& map = explorer::state().map;
    explorer::clear_slots();
    if (map) {
        explorer::fill(Slot::MapJson, [&](auto& out) { tool::write_map_json(out, *map); });
    }
}

// One transfer: its plan line, JSON, decoded words and explanation. 0:
// planned; 1: refused, the message says why.
[[clang::export_name("plan_transfer")]] int
plan_transfer(std::uint32_t sender, std::uint32_t receiver, std::uint32_t count) {
    using namespace zarn_exchange;
    explorer::clear_slots();
    if (sender > tool::MAX_TILE_ARGUMENT || receiver > tool::MAX_TILE_ARGUMENT) {
        return 2;
    }
    const PlanExplanation transfer = explorer::state().topology.explain(
        static_cast<std::uint16_t>(sender), static_cast<std::uint16_t>(receiver), count);
    const tool::Answer answer = tool::answer_of(transfer);
    explorer::fill(Slot::Explanation, [&](auto& out) {
        tool::write_plan_line(out, answer);
        tool::write_explanation(out, transfer);
    });
    explorer::fill(Slot::PlanJson, [&](auto& out) { tool::write_plan_json(out, answer); });
    if (!transfer.plan) {
        explorer::slot(Slot::Message) = tool::refusal_message(transfer);
        return 1;
    }
    explorer::fill(Slot::PlanLine, [&](auto& out) { tool::write_plan_line(out, answer); });
    explorer::fill(Slot::Decoded, [&](auto& out) {
        explorer::DecodedWords words(out);
        tool::WordReader reader("plan", false, words);
        reader.feed(explorer::slot(Slot::PlanLine));
        reader.finish();
    });
    return 0;
}

// The plan lines of `count` words from `sender` to every receiver from
// `first` to `last`, as the page shows each: a refusal as `batch` gives it.
[[clang::export_name("plan_lines")]] void plan_lines(std::uint32_t sender, std::uint32_t first,
                                                     std::uint32_t last, std::uint32_t count) {
    using namespace zarn_exchange;
    explorer::clear_slots();
    const Topology& topology = explorer::state().topology;
    explorer::fill(Slot::PlanLine, [&](auto& out) {
        for (std::uint32_t receiver = first; receiver <= last; ++receiver) {
            tool::write_plan_line(out, tool::answer_of(topology.explain(
                                           static_cast<std::uint16_t>(sender),
                                           static_cast<std::uint16_t>(receiver), count)));
        }
    });
}

// The values of the view the page's address names, read as the tool reads
// them, from the input area's first `size` bytes. A request's number
// (`field`: 0 SENDER, 1 RECEIVER, 2 COUNT): 0, and number_value() gives it;
// 1: refused, the message says why as `plan` says it.
[[clang::export_name("read_number")]] int read_number(std::uint32_t field, std::size_t size) {
    using namespace zarn_exchange;
    auto& state = explorer::state();
    explorer::clear_slots();
    if (field >= tool::REQUEST_FIELDS.size() || size > state.input.size()) {
        return 2;  // not a question the page asks
    }
    const tool::RequestField& asked = tool::REQUEST_FIELDS[field];
    const std::string_view text = std::string_view(state.input).substr(0, size);
    const auto value = tool::parse_decimal(text, asked.maximum);
    if (!value) {
        explorer::slot(Slot::Message) =
            tool::describe_number_problem(asked.name, text, false, value.error(), asked.maximum);
        return 1;
    }
    state.number = *value;
    return 0;
}

[[clang::export_name("number_value")]] std::uint32_t number_value() {
    return static_cast<std::uint32_t>(zarn_exchange::explorer::state().number);
}

// A metric's name, in any case as `map --metric` takes it: its index in the
// order of metric_names; -1: refused, the message says why as `map` says it.
[[clang::export_name("read_metric")]] int read_metric(std::size_t size) {
    using namespace zarn_exchange;
    const auto& state = explorer::state();
    explorer::clear_slots();
    const std::string_view text = std::string_view(state.input).substr(0, size);
    std::vector<std::string_view> names;
    for (const tool::MetricDescription& metric : tool::MAP_METRICS) {
        if (tool::same_in_any_case(metric.name, text)) {
            return static_cast<int>(metric.metric);
        }
        names.push_back(metric.name);
    }
    explorer::slot(Slot::Message) =
        std::string(tool::METRIC_OPTION) + ": " + tool::not_a_choice(text, names);
    return -1;
}

// The metrics, one a line: the name `map --metric` takes, the key of its
// value in `map --format json`, and its title, separated by tabs; in the
// order draw_map numbers them.
[[clang::export_name("metric_names")]] void metric_names() {
    using namespace zarn_exchange;
    explorer::clear_slots();
    std::string& names = explorer::slot(Slot::Metrics);
    for (const tool::MetricDescription& metric : tool::MAP_METRICS) {
        names += metric.name;
        names += '\t';
        names += metric.key;
        names += '\t';
        names += metric.title;
        names += '\n';
    }
}

// `check` of the input area's first `size` bytes, over the topology in
// use, as it reads them from standard input: its answers, text and JSON, the
// decoded rows of each answer with rows, and its message. 0: every answer
// agrees; 1: the planner disagrees with some (the message says how many);
// 2: bad input or none (the message says why, after the answers before it);
// 3: bare rows, and the topology's pairs are not yet built (build_pairs).
[[clang::export_name("check_plans")]] int check_plans(std::size_t size) {
    using namespace zarn_exchange;
    auto& state = explorer::state();
    explorer::clear_slots();
    if (size > state.input.size()) {
        return 4;  // not a question the page asks
    }
    explorer::PageChecker checker(state.topology, state.topology_label);
    tool::PlanReader reader(std::string(explorer::CHECKED_INPUT), checker);
    const bool read = reader.feed(std::string_view(state.input).substr(0, size)) && reader.finish();
    if (checker.needs_pairs()) {
        return 3;
    }
    checker.finish();
    std::string& message = explorer::slot(Slot::Message);
    if (!read) {
        message = reader.problem();
        return 2;
    }
    if (checker.answers() == 0) {
        message = tool::NOTHING_TO_CHECK;
        return 2;
    }
    if (checker.disagreements() != 0) {
        message = tool::disagreement_message(checker.disagreements(), checker.answers(),
                                             checker.first_disagreement());
        return 1;
    }
    return 0;
}

// The index of the topology's pairs that identifies bare rows: built once
// per topology, when check_plans first needs it (8.7 MB for K410).
[[clang::export_name("build_pairs")]] void build_pairs() {
    auto& state = zarn_exchange::explorer::state();
    if (!state.pairs) {
        state.pairs.emplace(state.topology);
    }
}

[[clang::export_name("min_count")]] std::uint32_t min_count() { return zarn_exchange::MIN_COUNT; }
[[clang::export_name("max_count")]] std::uint32_t max_count() { return zarn_exchange::MAX_COUNT; }

}  // extern "C"
