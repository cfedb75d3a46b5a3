// A batch reader's sink that keeps what it is handed: the reader tests and
// the batch reader's fuzz target look at what the reader gave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "read/batch_reader.hpp"

namespace zarn_exchange::testing {

struct KeptRequests final : tool::RequestSink {
    std::vector<Request> requests;
    // Stops the reader once it has handed over this many.
    std::size_t stop_after = std::numeric_limits<std::size_t>::max();
    // Goes on after a malformed line, keeping its number, rather than stop.
    bool go_on_after_malformed = false;
    std::vector<std::uint64_t> malformed_lines;

    bool request(const Request& request, std::uint64_t /*line*/) override {
        requests.push_back(request);
        return requests.size() < stop_after;
    }
    bool malformed(const tool::MalformedLine& line) override {
        if (!go_on_after_malformed) {
            return false;
        }
        malformed_lines.push_back(line.line);
        return true;
    }
};

}  // namespace zarn_exchange::testing
