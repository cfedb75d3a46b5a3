// The planner over tables and requests taken from the input: byte 0 gives
// the number of table entries after it (low 7 bits) and whether the K410
// table comes first (bit 7); each entry is 2 bytes, each request after them
// 8 (sender, receiver: 2 bytes; count: 4; all little-endian), at most 16:
// more in one input adds little that another input would not.
// Entries below 0x8000 fall on the exchange (modulo 2048), logical tiles
// below 0x8000 on the table or just past it, counts below 2^31 near the
// planner's limits (modulo 4200); higher values are used as they are.
//
// Checked, over any table: each request is refused with the first check it
// breaks, in the planner's order, offering no event, or planned with rows of
// the documented shape, offering one event of the request. Over a table that
// Topology::from_table accepts, also: every operand of every word meets its
// rule, and the explanation tells the same story as the words.
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "harness.hpp"
#include "plan_rules.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_fuzz {
namespace {

namespace zx = zarn_exchange;
using zx::testing::PlanRequest;

constexpr std::size_t MAX_REQUESTS = 16;

// Reads the input from the front.
class Bytes {
public:
    explicit Bytes(std::string_view data) : data_(data) {}
    [[nodiscard]] std::size_t left() const { return data_.size(); }
    std::uint32_t take(std::size_t count) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count && !data_.empty(); ++i) {
            value |= std::uint32_t{static_cast<unsigned char>(data_.front())} << (8 * i);
            data_.remove_prefix(1);
        }
        return value;
    }

private:
    std::string_view data_;
};

std::uint16_t logical_tile(std::uint32_t raw, std::size_t table_size) {
    return raw < 0x8000 ? static_cast<std::uint16_t>(raw % (table_size + 1))
                        : static_cast<std::uint16_t>(raw);
}

std::string describe(const std::vector<std::uint16_t>& table, const PlanRequest& request) {
    std::string text = std::to_string(request.sender) + "->" + std::to_string(request.receiver) +
                       " (" + std::to_string(request.count) + " words) over";
    for (const std::uint16_t entry : table) {
        text += ' ' + std::to_string(entry);
    }
    return text;
}

// The topologies of a table, as given and as from_table checks it.
struct Built {
    zx::Topology topology;
    std::expected<zx::Topology, zx::TopologyError> checked;
};

struct TableHash {
    std::size_t operator()(const std::vector<std::uint16_t>& table) const noexcept {
        std::size_t hash = 14695981039346656037ULL;  // FNV-1a over the entries
        for (const std::uint16_t entry : table) {
            hash = (hash ^ entry) * 1099511628211ULL;
        }
        return hash;
    }
};

// Topologies kept from earlier inputs, as most inputs a fuzzer makes keep the
// table of the input they were made from and change the requests: building
// them (copies of the table, from_table's check over every tile of the
// exchange) would take much of a run. The oldest goes first when the cache
// is full.
const Built& built(const std::vector<std::uint16_t>& table) {
    static constexpr std::size_t KEPT = 256;
    static std::unordered_map<std::vector<std::uint16_t>, Built, TableHash> cache;
    static std::deque<std::vector<std::uint16_t>> order;
    if (const auto found = cache.find(table); found != cache.end()) {
        return found->second;
    }
    if (cache.size() == KEPT) {
        cache.erase(order.front());
        order.pop_front();
    }
    order.push_back(table);
    return cache.emplace(table, Built{zx::Topology(table), zx::Topology::from_table(table)})
        .first->second;
}

std::shared_ptr<zx::testing::RecordingSink>& sink() {
    static std::shared_ptr<zx::testing::RecordingSink> held;
    return held;
}

}  // namespace

void setup() {
    sink() = std::make_shared<zx::testing::RecordingSink>();
    zx::diagnostics::install_sink(sink());
}

void check_input(std::string_view data) {
    Bytes bytes(data);
    const std::uint32_t head = bytes.take(1);
    std::vector<std::uint16_t> table;
    if ((head & 0x80U) != 0) {
        static const zx::Topology k410 = zx::Topology::k410();
        table.assign(k410.logical_to_physical().begin(), k410.logical_to_physical().end());
    }
    for (std::uint32_t i = 0; i < (head & 0x7FU) && bytes.left() >= 2; ++i) {
        const std::uint32_t raw = bytes.take(2);
        table.push_back(static_cast<std::uint16_t>(raw < 0x8000 ? raw % zx::EXCHANGE_TILES : raw));
    }
    const Built& topologies = built(table);
    const zx::Topology& topology = topologies.topology;
    const auto& checked = topologies.checked;

    for (std::size_t n = 0; n < MAX_REQUESTS && bytes.left() >= 8; ++n) {
        PlanRequest request;
        request.sender = logical_tile(bytes.take(2), table.size());
        request.receiver = logical_tile(bytes.take(2), table.size());
        const std::uint32_t raw_count = bytes.take(4);
        request.count = raw_count < 0x80000000U ? raw_count % 4200 : raw_count;
        const auto detail = [&] { return describe(table, request); };

        sink()->events.clear();
        const auto plan = topology.point_to_point(request.sender, request.receiver, request.count);
        // Its words decoded once, for every check below.
        const std::expected<zx::testing::DecodedPlan, zx::ExchangeError> decoded(plan);
        if (const auto refusal = zx::testing::first_failing_check(table, request)) {
            require(!plan && plan.error() == *refusal &&
                        zx::to_string(plan.error()) == zx::to_string(*refusal),
                    "refused with the first check broken", [&] {
                        return detail() + "\nexpected " + zx::to_string(*refusal) + ", got " +
                               (plan ? std::string("a plan") : zx::to_string(plan.error()));
                    });
            require(sink()->events.empty(), "a refusal offers no event", detail);
        } else {
            require(plan.has_value(), "planned when no check is broken",
                    [&] { return detail() + "\nrefused: " + zx::to_string(plan.error()); });
            const std::string shape = zx::testing::shape_disagreement(table, request, *decoded);
            require(shape.empty(), "rows of the documented shape",
                    [&] { return detail() + "\n" + shape; });
            const auto& events = sink()->events;
            require(events.size() == 1 && events[0].sender == request.sender &&
                        events[0].receiver == request.receiver && events[0].count == request.count,
                    "a plan offers one event of its request", detail);
        }
        if (!checked) {
            continue;
        }
        const auto same = checked->point_to_point(request.sender, request.receiver, request.count);
        require(same == plan, "a checked topology plans as the same table used as given", detail);
        if (plan) {
            const std::string meaning = zx::testing::disagreement(
                table[request.sender], table[request.receiver], request.count, *decoded);
            require(meaning.empty(), "every operand meets its rule",
                    [&] { return detail() + "\n" + meaning; });
        }
        const std::string story =
            zx::testing::explanation_disagreement(*checked, table, request, decoded);
        require(story.empty(), "the explanation tells the words' story",
                [&] { return detail() + "\n" + story; });
    }
}

}  // namespace zarn_fuzz
