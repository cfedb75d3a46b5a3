// What the commands share: their options of one kind (--format,
// --topology), the statuses they can give, and the reading of their
// arguments and inputs.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command.hpp"
#include "io/exit_status.hpp"
#include "io/input_file.hpp"
#include "io/output.hpp"
#include "read/numbers.hpp"
#include "text/static_text.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange::tool {

// What every command can give, and what those that plan give besides.
inline constexpr std::array COMMON_STATUSES{EXIT_OK, EXIT_BAD_INPUT, EXIT_WRITE_FAILED,
                                            EXIT_INTERNAL, EXIT_BROKEN_PIPE};
inline constexpr auto PLANNER_STATUSES = [] {
    std::array<int, COMMON_STATUSES.size() + 1> statuses{};
    std::copy(COMMON_STATUSES.begin(), COMMON_STATUSES.end(), statuses.begin());
    statuses.back() = EXIT_REFUSED;
    return statuses;
}();

// The forms the commands write; --format chooses one of those a command has.
enum class OutputFormat : std::uint8_t { Text, Json, Svg, Csv };

// --format with the forms a command writes, each named once with its form;
// the first is the default.
template <std::size_t N>
constexpr ChoiceHandle<OutputFormat, N> format_handle(std::array<Choice<OutputFormat>, N> formats) {
    return {"--format", "FORMAT", formats};
}

// Each form by the name --format gives it.
inline constexpr Choice<OutputFormat> TEXT_FORMAT{"text", OutputFormat::Text};
inline constexpr Choice<OutputFormat> JSON_FORMAT{"json", OutputFormat::Json};
inline constexpr Choice<OutputFormat> SVG_FORMAT{"svg", OutputFormat::Svg};
inline constexpr Choice<OutputFormat> CSV_FORMAT{"csv", OutputFormat::Csv};

// plan, batch, where and decode write text or JSON.
inline constexpr auto TEXT_OR_JSON = format_handle<2>({TEXT_FORMAT, JSON_FORMAT});

// A command's --format, as its options list it.
template <std::size_t N>
[[nodiscard]] constexpr Option format_option(const ChoiceHandle<OutputFormat, N>& formats) {
    return formats.described("The output format");
}

// --topology FILE: a table of the user's own instead of the K410 layout.
inline constexpr ValueHandle TOPOLOGY{"--topology", "FILE", Completion::Files};
[[nodiscard]] constexpr Option topology_option() {
    return TOPOLOGY.described(static_text<[] {
        return "Read the topology from FILE ('-': standard input) instead of using the K410 "
               "layout: the physical tile of logical tile 0, 1, 2, ... as decimal numbers "
               "separated by white space, '#' starting a comment. Each must be within the "
               "exchange's reach (0 to " +
               decimal_text(EXCHANGE_TILES - 1) + ") and given once";
    }>);
}

// The topology of the file at `path` ("-" is standard input, where someone
// at a terminal is told that `command` waits for it), or why it cannot be
// read: "topology: pair.txt:1:3: ...".
[[nodiscard]] std::expected<Topology, std::string> load_topology_file(std::string_view command,
                                                                      std::string_view path);

// The topology a command plans on: one read from a file, or the K410 layout,
// laid out once for the whole process and never copied (an in-process caller
// runs commands by the thousand).
class TopologyInUse {
public:
    TopologyInUse() = default;  // K410
    explicit TopologyInUse(Topology loaded) : loaded_(std::move(loaded)) {}

    [[nodiscard]] const Topology& get() const noexcept;

private:
    std::optional<Topology> loaded_;
};

// The topology --topology names (else K410), or the status after saying
// why it cannot be read: "plan: topology: pair.txt:1:3: ...".
[[nodiscard]] std::expected<TopologyInUse, int> load_topology(const Invocation& invocation);

// Whether --topology - leaves standard input free for `inputs` (what the
// command reads there, as "requests"); if not, says so, naming `instead`
// (how else to give them, as "FILE"), and gives the status.
[[nodiscard]] std::optional<int> refuse_standard_input_twice(const Invocation& invocation,
                                                             std::string_view inputs,
                                                             std::string_view instead);

// The name messages and map titles give to the topology in use: "K410",
// "standard input's", or the file as printable() shows it.
[[nodiscard]] std::string topology_label(const Invocation& invocation);

// A decimal argument: its name in messages, its text, and its greatest value.
struct DecimalArgument {
    std::string_view name;
    std::string_view text;
    std::uint64_t maximum;
};

// The value of a decimal argument, or the status after saying why it is
// not a number within its maximum.
[[nodiscard]] std::expected<std::uint64_t, int> decimal_argument(const Invocation& invocation,
                                                                 const DecimalArgument& argument);

// The values of decimal arguments, or the status after reporting the first
// one that is not a number within its maximum.
template <std::size_t N>
std::expected<std::array<std::uint64_t, N>, int>
decimal_arguments(const Invocation& invocation, const std::array<DecimalArgument, N>& arguments) {
    std::array<std::uint64_t, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        const auto value = decimal_argument(invocation, arguments[i]);
        if (!value) {
            return std::unexpected(value.error());
        }
        values[i] = *value;
    }
    return values;
}

// Ends a run at bad input: what was written so far goes out first, then the
// message. A failed write takes precedence: it is what the status reports.
int stop_at_bad_input(Output& out, const std::string& message);

// Hands the input to `feed` piece by piece until it returns false, or to
// `finish` at the end. Output is flushed after each piece, so the answers to
// a slow producer's input go out as it comes. Returns the status when the
// input could not be read.
std::optional<int> stream_input(const Invocation& invocation, InputFile& file, Output& out,
                                const std::function<bool(std::string_view)>& feed,
                                const std::function<void()>& finish);

// Someone at a terminal, with the command waiting for them, is told so.
void hint_at_terminal(const InputFile& file, std::string_view hint);

}  // namespace zarn_exchange::tool
