#include "render/refusal.hpp"

#include "text/wording.hpp"
#include "zarn_exchange/plan.hpp"

namespace zarn_exchange::tool {
namespace {

std::string sender_delay_refusal(const Timing& timing) {
    return "sender delay " + std::to_string(timing.sender_delay) + " (" +
           std::to_string(SENDER_DELAY_BASE) + " - mux time " + std::to_string(timing.mux_time) +
           ") is " + outside_sender_delay_range();
}

}  // namespace

// The plan must hold an error, since it is read without a test. An empty result means there are no
// words for this kind of refusal beyond its rendering.
std::string refusal_meaning(const PlanExplanation& transfer) {
    const ExchangeError& error = transfer.plan.error();
    if (const auto* count = error.get_if<ExchangeError::Count>()) {
        return count_refusal(count->count);
    }
    if (error.is<ExchangeError::DuplicateTile>()) {
        return "sender and receiver are the same logical tile";
    }
    if (const auto* tile = error.get_if<ExchangeError::Tile>()) {
        return missing_tile(transfer.sender_not_found() ? "sender" : "receiver", tile->logical,
                            transfer.topology_tiles);
    }
    // Only the sender delay has a worked explanation, and it needs the timing for its numbers;
    // other schedule refusals fall through to the empty result.
    if (error == ExchangeError::Schedule{ExchangeError::SENDER_DELAY} && transfer.timing) {
        return sender_delay_refusal(*transfer.timing);
    }
    return {};
}

std::string refusal_message(const PlanExplanation& transfer) {
    std::string message = "cannot plan " + std::to_string(transfer.sender_logical) + "->" +
                          std::to_string(transfer.receiver_logical) + " (" +
                          plural(transfer.count, "word", "words") + "): ";
    if (const std::string meaning = refusal_meaning(transfer); !meaning.empty()) {
        message += meaning + ": ";
    }
    return message + to_string(transfer.plan.error());
}

std::string count_refusal(std::uint32_t count) {
    return "count " + std::to_string(count) + " is " + outside_count_range();
}

std::string outside_count_range() { return "outside " + range_text(MIN_COUNT, MAX_COUNT); }

std::string outside_sender_delay_range() {
    return "outside " + range_text(MIN_SENDER_DELAY, MAX_SENDER_DELAY);
}

std::string not_in_topology(std::size_t topology_tiles) {
    return "not in the topology" + topology_extent(topology_tiles);
}

std::string missing_tile(std::string_view role, std::uint16_t logical, std::size_t topology_tiles) {
    return std::string(role) + ' ' + std::to_string(logical) + " is " +
           not_in_topology(topology_tiles);
}

std::string topology_extent(std::size_t topology_tiles) {
    // Handled first because the range's upper end is the count less one: 72 tiles are logical 0 to
    // 71, but none would give -1.
    if (topology_tiles == 0) {
        return ", which has no tiles";
    }
    return " (logical " + range_text(0, static_cast<std::int64_t>(topology_tiles) - 1) + ")";
}

}  // namespace zarn_exchange::tool
