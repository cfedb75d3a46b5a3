// What the fuzz targets share: the entry points libFuzzer calls, which run
// the checks each target defines; a check that aborts (so the fuzzer records
// a crash) with the reason on the original standard error; and runs of tool
// code with standard input, output and error held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// libFuzzer's entry points, defined once for every target in harness.cpp:
// set-up before the first input, and the checks of one input. The corpus
// replay of the test suite (replay.cpp) calls them the same way.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace zarn_fuzz {

// Defined by each target: set-up before the first input, and the checks of
// one input. check_input() aborts through require() when a property fails.
void setup();
void check_input(std::string_view data);

// Writes "property failed: <what>" and `detail` on the original standard
// error, then aborts.
[[noreturn]] void fail(std::string_view what, std::string_view detail);

// Fails when `holds` is false; `detail()` gives the text that shows why, and
// is only built then.
template <typename Detail>
void require(bool holds, std::string_view what, Detail&& detail) {
    if (!holds) {
        fail(what, detail());
    }
}

// The printable form of bytes for failure details.
std::string shown(std::string_view bytes);

struct Captured {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `run` with standard input reading `input` and standard output and
// error written to memory; puts its status and what it wrote in `captured`,
// whose strings keep their memory from an earlier run.
template <typename Run>
void capture(Captured& captured, std::string_view input, Run&& run);

// The same, into a Captured of its own.
template <typename Run>
Captured capture(std::string_view input, Run&& run) {
    Captured captured;
    capture(captured, input, std::forward<Run>(run));
    return captured;
}

namespace detail {
void redirect(std::string_view input);
void collect(Captured& captured);
}  // namespace detail

template <typename Run>
void capture(Captured& captured, std::string_view input, Run&& run) {
    detail::redirect(input);
    captured.status = run();
    detail::collect(captured);
}

// Runs zarn-exchange in process with these arguments after its name, and
// gives its status.
int run_tool(const std::vector<std::string>& arguments);

// What a reader of the tool sees of `input`: the tool skips a byte-order
// mark that starts standard input or a file.
[[nodiscard]] constexpr std::string_view without_byte_order_mark(std::string_view input) {
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    return input.starts_with(mark) ? input.substr(mark.size()) : input;
}

// `text` cut at each line feed; a last line without one still counts.
// The first form fills `lines`, keeping the memory it had.
void split_lines(std::string_view text, std::vector<std::string_view>& lines);
std::vector<std::string_view> split_lines(std::string_view text);

// `text` cut at runs of any byte of `separators`; empty fields are dropped.
void split_fields(std::string_view text, std::string_view separators,
                  std::vector<std::string_view>& fields);
std::vector<std::string_view> split_fields(std::string_view text, std::string_view separators);

// Decimal digits only, at most `max_length` of them, value at most `maximum`.
bool is_decimal(std::string_view text, std::uint64_t maximum, std::uint64_t& value,
                std::size_t max_length);

}  // namespace zarn_fuzz
