// The tool's diagnostic sink: the library's events as lines on standard
// error, with their fields:
//
//   DEBUG zarn_exchange: assembled point-to-point exchange sender_logical=0 receiver_logical=1 count=53
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_exchange/diagnostics.hpp"

namespace zarn_exchange::tool {

// The levels as --log and ZARN_LOG name them: "off", "error", ... "trace".
[[nodiscard]] std::vector<std::string> level_choices();

// One of level_choices(), in any case.
[[nodiscard]] std::optional<diagnostics::Level> parse_level(std::string_view text) noexcept;

class StderrSink final : public diagnostics::Sink {
public:
    explicit StderrSink(diagnostics::Level level) noexcept : level_(level) {}
    [[nodiscard]] diagnostics::Level max_level() const noexcept override { return level_; }
    void record(const diagnostics::Event& event) noexcept override;

private:
    diagnostics::Level level_;
};

}  // namespace zarn_exchange::tool
