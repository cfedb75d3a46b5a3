// The mixed-timing report: plans a 53-word transfer for each neighbouring pair
// 0->1, 1->2, ..., 7->0 of the K410 layout and prints one line per pair with
// both tiles and both rows. Reads no arguments, input or environment.
//
// Exit status: 0 after all eight lines; 101 when a plan or a write fails,
// with a diagnostic on standard error. Lines written before a failure stay.

#include <unistd.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "process/process.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

// The report's transfer size. A test build sets another count to reach the
// failure path of a refused plan.
#ifndef MIXED_TIMING_COUNT
#define MIXED_TIMING_COUNT 53  // NOLINT(cppcoreguidelines-macro-usage): the build may set another
#endif

namespace {

namespace zx = zarn_exchange;
namespace process = zarn_exchange::process;

constexpr std::uint32_t TRANSFER_WORDS = MIXED_TIMING_COUNT;
constexpr std::uint16_t PAIRS = 8;
constexpr int FAILURE_STATUS = 101;

// The diagnostic of a stopped run, in one write to standard error. Not
// inlined, so that a debugger can stop here and show how the run got here.
[[gnu::noinline]] int report_failure(std::string_view message, std::source_location where) {
    std::string text = "\nthread 'main' (";
    text += std::to_string(::gettid());
    text += ") stopped at ";
    text += where.file_name();
    text += ':';
    text += std::to_string(where.line());
    text += ':';
    text += std::to_string(where.column());
    text += ":\n";
    text += message;
    text +=
        "\nnote: for a backtrace, run it under gdb: "
        "gdb -batch -ex 'break report_failure' -ex run -ex bt --args mixed_timing\n";
    (void)process::write_all(STDERR_FILENO, text);  // nothing more can be done if this fails
    return FAILURE_STATUS;
}

// The plan of a step that requires one, or the failure status of the run,
// reported at the step's own location.
std::expected<zx::Plan, int>
take_plan(std::expected<zx::Plan, zx::ExchangeError> result,
          std::source_location where = std::source_location::current()) {
    if (!result) {
        return std::unexpected(report_failure(
            "an error result was taken where a plan was required: " + zx::to_string(result.error()),
            where));
    }
    return *result;
}

// One line to standard output in one write. Returns the failure status, if any.
std::optional<int> print_line(std::string_view line) {
    if (const int error = process::write_all(STDOUT_FILENO, line); error != 0) {
        std::string message = "failed printing to stdout: ";
        message += process::error_text(error);
        message += " (os error ";
        message += std::to_string(error);
        message += ')';
        return report_failure(message, std::source_location::current());
    }
    return std::nullopt;
}

int run_report() {
    const zx::Topology topology = zx::Topology::k410();
    for (std::uint16_t source = 0; source < PAIRS; ++source) {
        const auto destination = static_cast<std::uint16_t>((source + 1) % PAIRS);
        const auto plan = take_plan(topology.point_to_point(source, destination, TRANSFER_WORDS));
        if (!plan) {
            return plan.error();
        }
        const auto line =
            zx::format_transfer_line(source, zx::k410_logical_to_physical(source), destination,
                                     zx::k410_logical_to_physical(destination), *plan);
        if (const auto status = print_line(line.view())) {
            return *status;
        }
    }
    return 0;
}

}  // namespace

int main() {
    process::open_standard_descriptors_and_ignore_sigpipe();
    return run_report();
}
