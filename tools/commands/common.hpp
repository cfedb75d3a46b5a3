// What the commands share: their options of one kind (--format,
// --topology), the statuses they can give, and the reading of their
// arguments and inputs.
#pragma once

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
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange::tool {

// What every command can give, and what those that plan give besides.
inline const std::vector<int> COMMON_STATUSES{EXIT_OK, EXIT_BAD_INPUT, EXIT_WRITE_FAILED,
                                              EXIT_INTERNAL, EXIT_BROKEN_PIPE};
inline const std::vector<int> PLANNER_STATUSES = [] {
    std::vector<int> statuses = COMMON_STATUSES;
    statuses.push_back(EXIT_REFUSED);
    return statuses;
}();

// --format, with the forms a command writes; the first is the default.
[[nodiscard]] Option format_option(std::vector<std::string> formats);

// The format asked for with --format: its index among `formats`.
[[nodiscard]] std::size_t chosen_format(const Invocation& invocation,
                                        const std::vector<std::string>& formats);

// The forms the commands write, as --format names them and in the order of
// their enumerations: plan, batch and where write text or JSON, map also SVG
// and CSV.
inline const std::vector<std::string> TEXT_OR_JSON{"text", "json"};
enum class OutputFormat : std::uint8_t { Text, Json };
inline const std::vector<std::string> MAP_FORMATS{"text", "svg", "json", "csv"};
enum class MapFormat : std::uint8_t { Text, Svg, Json, Csv };

// --topology FILE: a table of the user's own instead of the K410 layout.
[[nodiscard]] Option topology_option();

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
[[nodiscard]] std::expected<TopologyInUse, int> load_topology(std::string_view command,
                                                              const Invocation& invocation);

// Whether --topology - leaves standard input free for `inputs` (what the
// command reads there, as "requests"); if not, says so, naming `instead`
// (how else to give them, as "FILE"), and gives the status.
[[nodiscard]] std::optional<int> refuse_standard_input_twice(std::string_view command,
                                                             const Invocation& invocation,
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
[[nodiscard]] std::expected<std::uint64_t, int> decimal_argument(std::string_view command,
                                                                 const DecimalArgument& argument);

// The values of decimal arguments, or the status after reporting the first
// one that is not a number within its maximum.
template <std::size_t N>
std::expected<std::array<std::uint64_t, N>, int>
decimal_arguments(std::string_view command, const std::array<DecimalArgument, N>& arguments) {
    std::array<std::uint64_t, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        const auto value = decimal_argument(command, arguments[i]);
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
std::optional<int> stream_input(std::string_view command, InputFile& file, Output& out,
                                const std::function<bool(std::string_view)>& feed,
                                const std::function<void()>& finish);

// Someone at a terminal, with the command waiting for them, is told so.
void hint_at_terminal(const InputFile& file, std::string_view hint);

}  // namespace zarn_exchange::tool
