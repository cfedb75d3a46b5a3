// What every bulk kernel is held to: each request answered as point_to_point
// answers it alone, each pair timed as Topology::timing times it. The checks
// give the first difference as text, or nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange::testing {

// point_to_point's answers: the plan and -1, or zeros and the refusal's index.
struct AloneAnswers {
    // Both vectors run parallel to the requests: entry i answers request i.
    std::vector<Plan> plans;
    std::vector<std::int8_t> errors;
};

inline AloneAnswers answers_alone(const Topology& topology, std::span<const Request> requests) {
    // Every plan starts value-initialised and is overwritten only on success, which is where a
    // refused request's zeros come from.
    AloneAnswers answers{std::vector<Plan>(requests.size()),
                         std::vector<std::int8_t>(requests.size())};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Request& request = requests[i];
        const auto plan = topology.point_to_point(request.sender_logical, request.receiver_logical,
                                                  request.count);
        // Success is -1 because 0 is left free to be a refusal's index.
        answers.errors[i] = plan ? std::int8_t{-1} : static_cast<std::int8_t>(plan.error().index());
        if (plan) {
            answers.plans[i] = *plan;
        }
    }
    return answers;
}

// Names a request in a failure text, for example "request 3 (5->9, 16 words)".
inline std::string describe(const Request& request, std::size_t i) {
    std::ostringstream text;
    text << "request " << i << " (" << request.sender_logical << "->" << request.receiver_logical
         << ", " << request.count << " words)";
    return text.str();
}

// Returns an empty string when the rows are equal, which plans_difference uses to tell which of
// the two rows differs.
inline std::string row_difference(const char* row, const Row& got, const Row& alone) {
    for (std::size_t word = 0; word < ROW_WORDS; ++word) {
        if (got[word] != alone[word]) {
            std::ostringstream text;
            // std::hex stays in force for the rest of the stream, so it comes after the word's
            // number, which is printed in decimal, and covers both values.
            text << row << " word " << word << " is 0x" << std::hex << got[word]
                 << ", point_to_point gives 0x" << alone[word];
            return text.str();
        }
    }
    return "";
}

// The first request whose plan or error differs from point_to_point's.
inline std::string plans_difference(std::span<const Request> requests, const AloneAnswers& alone,
                                    std::span<const Plan> plans,
                                    std::span<const std::int8_t> errors) {
    // The spans are indexed without a check, so each must hold at least as many entries as there
    // are requests.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (errors[i] != alone.errors[i]) {
            return describe(requests[i], i) + ": error " + std::to_string(errors[i]) +
                   ", point_to_point gives " + std::to_string(alone.errors[i]);
        }
        // Refused requests are compared too: a kernel must leave a zero plan beside the error, not
        // just report the right index.
        if (!(plans[i] == alone.plans[i])) {
            const std::string sender =
                row_difference("sender", plans[i].sender, alone.plans[i].sender);
            // When both rows differ only the sender's first differing word is reported. The
            // receiver's row is looked at once the sender's has proved equal.
            return describe(requests[i], i) + ": " +
                   (sender.empty()
                        ? row_difference("receiver", plans[i].receiver, alone.plans[i].receiver)
                        : sender);
        }
    }
    return "";
}

// The first pair whose timing or error differs from Topology::timing's.
inline std::string timings_difference(const Topology& topology,
                                      std::span<const std::uint16_t> senders,
                                      std::span<const std::uint16_t> receivers,
                                      std::span<const Timing> timings,
                                      std::span<const std::int8_t> errors) {
    // Pair i is senders[i] with receivers[i], not a cross product. The other spans must be at
    // least as long as senders.
    for (std::size_t i = 0; i < senders.size(); ++i) {
        const auto alone = topology.timing(senders[i], receivers[i]);
        const std::int8_t error = alone ? std::int8_t{-1}
                                        : static_cast<std::int8_t>(alone.error().index());
        // A refused pair is expected to carry a value-initialised Timing, so stale values left in
        // its entry count as a difference.
        const Timing timing = alone ? *alone : Timing{};
        if (errors[i] != error || !(timings[i] == timing)) {
            std::ostringstream text;
            // The errors are widened to int because a stream prints an std::int8_t as a character.
            // Both timings are written out whole, since any one of their fields may be what
            // differs.
            text << "pair " << i << " (" << senders[i] << "->" << receivers[i] << "): error "
                 << int{errors[i]} << " and timing {" << timings[i].displacement << ", "
                 << timings[i].direction << ", " << timings[i].mux_time << ", "
                 << timings[i].sender_delay << ", " << timings[i].receiver_phase
                 << "}, Topology::timing gives error " << int{error} << " and {"
                 << timing.displacement << ", " << timing.direction << ", " << timing.mux_time
                 << ", " << timing.sender_delay << ", " << timing.receiver_phase << "}";
            return text.str();
        }
    }
    return "";
}

}  // namespace zarn_exchange::testing
