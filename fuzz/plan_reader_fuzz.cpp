// check's reader of plans, refusals and batch's records. The first byte
// chooses how the rest is cut into pieces (0: whole).
//
// Checked: the reading is the same in any pieces: the same plans, refusals
// and records, in order, and the same problem where it stops; a problem
// names the input and a place in it; every plan read, written back as the
// tool's plan line of its tiles (or as bare rows) and read again, gives the
// same rows and tiles.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "harness.hpp"
#include "pieces.hpp"
#include "read/plan_reader.hpp"
#include "zarn_exchange/format.hpp"

namespace zarn_fuzz {
namespace {

namespace zx = zarn_exchange;
namespace tool = zarn_exchange::tool;

struct Tiles {
    std::uint16_t sender_logical = 0;
    std::uint16_t receiver_logical = 0;
    std::optional<std::uint16_t> sender_physical;
    std::optional<std::uint16_t> receiver_physical;
    friend bool operator==(const Tiles&, const Tiles&) = default;
};

Tiles tiles_of(const tool::NamedTiles& named) {
    return {named.sender_logical, named.receiver_logical, named.sender_physical,
            named.receiver_physical};
}

struct PlanItem {
    std::uint64_t line = 0;
    std::optional<Tiles> tiles;
    std::optional<std::uint32_t> count;
    zx::Plan plan{};
    friend bool operator==(const PlanItem&, const PlanItem&) = default;
};
struct RefusalItem {
    std::uint64_t line = 0;
    Tiles tiles;
    std::optional<std::uint32_t> count;
    std::string rendering;
    friend bool operator==(const RefusalItem&, const RefusalItem&) = default;
};
struct RecordItem {
    std::uint64_t line = 0;
    std::string problem;
    friend bool operator==(const RecordItem&, const RecordItem&) = default;
};
using Item = std::variant<PlanItem, RefusalItem, RecordItem>;

class Kept final : public tool::PlanSink {
public:
    std::vector<Item> items;

    bool plan(const tool::PlanRead& read) override {
        items.emplace_back(
            PlanItem{read.line, read.tiles ? std::optional(tiles_of(*read.tiles)) : std::nullopt,
                     read.count, read.plan});
        return true;
    }
    bool refusal(const tool::RefusalRead& read) override {
        items.emplace_back(
            RefusalItem{read.line, tiles_of(read.tiles), read.count, read.rendering});
        return true;
    }
    bool malformed_record(const tool::RecordRead& read) override {
        items.emplace_back(RecordItem{read.line, read.problem});
        return true;
    }
};

struct Reading {
    std::vector<Item> items;
    std::string problem;
    bool finished = false;
};

Reading read_all(std::string_view text, std::size_t piece) {
    Kept kept;
    tool::PlanReader reader("input", kept);
    Reading reading;
    reading.finished = zarn_exchange::testing::feed_in_pieces(reader, text, piece) &&
                       reader.finish();
    reading.items = std::move(kept.items);
    reading.problem = reader.problem();
    return reading;
}

std::string described(const Reading& reading) {
    return std::to_string(reading.items.size()) + " items, problem: " + reading.problem;
}

// The tool's own line for the rows: a plan line when the tiles are all
// known, else bare rows.
std::string written_back(const PlanItem& item) {
    if (item.tiles && item.tiles->sender_physical && item.tiles->receiver_physical) {
        return std::string(zx::format_transfer_line(item.tiles->sender_logical,
                                                    *item.tiles->sender_physical,
                                                    item.tiles->receiver_logical,
                                                    *item.tiles->receiver_physical, item.plan)
                               .view());
    }
    return std::string(zx::SENDER_ROW_LABEL) +
           std::string(zx::format_row(item.plan.sender).view()) + ' ' +
           std::string(zx::RECEIVER_ROW_LABEL) +
           std::string(zx::format_row(item.plan.receiver).view()) + '\n';
}

}  // namespace

void setup() {}

void check_input(std::string_view data) {
    if (data.empty()) {
        return;
    }
    const std::size_t piece = static_cast<unsigned char>(data[0]) % 64U;
    const std::string_view text = data.substr(1);
    const Reading whole = read_all(text, 0);
    const Reading cut = read_all(text, piece);
    require(
        whole.items == cut.items && whole.problem == cut.problem && whole.finished == cut.finished,
        "the reading in pieces is the reading whole",
        [&] { return "whole: " + described(whole) + "\ncut: " + described(cut); });
    require(whole.problem.empty() || whole.problem.starts_with("input:"),
            "a problem names the input and its place", [&] { return whole.problem; });
    for (const Item& item : whole.items) {
        const auto* plan = std::get_if<PlanItem>(&item);
        if (plan == nullptr) {
            continue;
        }
        const std::string line = written_back(*plan);
        const Reading again = read_all(line, 0);
        const auto* read_again = again.items.size() == 1 ? std::get_if<PlanItem>(again.items.data())
                                                         : nullptr;
        require(read_again != nullptr && read_again->plan == plan->plan &&
                    (plan->tiles.has_value() && plan->tiles->sender_physical &&
                     plan->tiles->receiver_physical) == read_again->tiles.has_value(),
                "a plan read, written back as the tool writes it, reads as the same rows",
                [&] { return line + described(again); });
    }
}

}  // namespace zarn_fuzz
