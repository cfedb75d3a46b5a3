// The tool as a user runs it: `zarn-exchange batch` over every ordered pair of
// K410 tiles, in text and JSON, alone and beside a plain program that writes
// the same lines, `zarn-exchange map` for one tile, `zarn-exchange plan 0 1
// 53` beside /bin/true and beside a C++ program that does nothing, linked as
// the tool is, and the tool's start-up alone (tool_startup.cpp) beside that
// program, each with its output going to /dev/null. Times are wall-clock
// times of the whole process, start-up included.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "zarn_exchange/topology.hpp"

extern char** environ;

namespace {

constexpr std::uint64_t ALL_PAIRS =
    std::uint64_t{zarn_exchange::K410_TILES} * (zarn_exchange::K410_TILES - 1U);

// "S R COUNT" for every ordered pair of distinct tiles, written into the build
// tree as `name`; rewritten when its size is not the expected one.
template <typename Count>
std::string requests_file(const std::string& name, Count count) {
    std::string file = std::string(ZARN_BENCH_DATA_DIR) + "/" + name;
    std::string text;
    for (unsigned s = 0; s < zarn_exchange::K410_TILES; ++s) {
        for (unsigned r = 0; r < zarn_exchange::K410_TILES; ++r) {
            if (s != r) {
                text += std::to_string(s) + ' ' + std::to_string(r) + ' ' +
                        std::to_string(count(s, r)) + '\n';
            }
        }
    }
    std::ifstream existing(file, std::ios::binary | std::ios::ate);
    if (!existing || static_cast<std::size_t>(existing.tellg()) != text.size()) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    return file;
}

// Every pair at count 53.
const std::string& all_pairs_file() {
    static const std::string path =
        requests_file("all_pairs_53.txt", [](unsigned, unsigned) { return 53U; });
    return path;
}

// Every pair at a count of its own, 1 to MAX_COUNT round and round: numbers
// of one to four digits in the requests and in the words.
const std::string& mixed_counts_file() {
    static const std::string path =
        requests_file("all_pairs_mixed_counts.txt", [](unsigned s, unsigned r) {
            return 1U + (s * zarn_exchange::K410_TILES + r) % zarn_exchange::MAX_COUNT;
        });
    return path;
}

// Runs a program with stdout on `output` (/dev/null by default) and returns
// its wall time in seconds, or a negative value when it did not exit with
// status 0.
double run_program(std::string program, const std::vector<std::string>& arguments,
                   const char* output = "/dev/null") {
    std::vector<char*> argv;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        return -1;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed.count() : -1;
}

double run_tool(const std::vector<std::string>& arguments, const char* output = "/dev/null") {
    return run_program(ZARN_EXCHANGE_TOOL_PATH, arguments, output);
}

void time_tool(benchmark::State& state, const std::vector<std::string>& arguments,
               std::uint64_t items) {
    for (auto _ : state) {
        const double seconds = run_tool(arguments);
        if (seconds < 0) {
            state.SkipWithError("the tool did not exit with status 0");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(items) * state.iterations());
}

void BM_Tool_Batch_AllPairs_Text(benchmark::State& state) {
    time_tool(state, {"batch", all_pairs_file()}, ALL_PAIRS);
}
BENCHMARK(BM_Tool_Batch_AllPairs_Text)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Tool_Batch_AllPairs_Json(benchmark::State& state) {
    time_tool(state, {"batch", "--format", "json", all_pairs_file()}, ALL_PAIRS);
}
BENCHMARK(BM_Tool_Batch_AllPairs_Json)->UseManualTime()->Unit(benchmark::kMillisecond);

// Totals of the runs side by side: the measured program's and its
// reference's seconds over every iteration.
struct SideBySide {
    double measured_seconds = 0;
    double reference_seconds = 0;
};

// Each iteration runs `measured` and `reference` (each gives its wall time
// in seconds, negative when the program did not exit with status 0), first
// the one, then the other, turn about, so that neither always follows the
// other; the iteration's time is the measured program's. A failed run ends
// the benchmark with an error naming `what`.
template <typename Measured, typename Reference>
SideBySide run_side_by_side(benchmark::State& state, const char* what, Measured measured,
                            Reference reference) {
    SideBySide totals;
    bool reference_first = true;
    for (auto _ : state) {
        double measured_time = 0;
        double reference_time = 0;
        if (reference_first) {
            reference_time = reference();
            measured_time = measured();
        } else {
            measured_time = measured();
            reference_time = reference();
        }
        if (measured_time < 0 || reference_time < 0) {
            state.SkipWithError(what);
            break;
        }
        reference_first = !reference_first;
        state.SetIterationTime(measured_time);
        totals.measured_seconds += measured_time;
        totals.reference_seconds += reference_time;
    }
    return totals;
}

// Batch beside the plain program (plain_lines.c) that reads the lines batch
// wrote, saved once per run of this program from the tool under test, and
// writes them again, one fwrite a line: what batch costs beyond moving its
// output. The saved lines are removed after. The two run side by side
// (run_side_by_side); the time is batch's, over_plain batch's total over the
// plain program's.
void BM_Tool_Batch_OverPlain(benchmark::State& state, const std::string& format,
                             const std::string& (*requests)()) {
    const std::vector<std::string> batch = {"batch", "--format", format, requests()};
    const std::string saved = requests() + "." + format + ".out";
    if (run_tool(batch, saved.c_str()) < 0) {
        state.SkipWithError("the tool did not exit with status 0");
        return;
    }
    const std::vector<std::string> plain = {saved};
    const SideBySide totals = run_side_by_side(
        state, "the tool or plain_lines did not exit with status 0",
        [&] { return run_tool(batch); }, [&] { return run_program(ZARN_PLAIN_LINES_PATH, plain); });
    std::remove(saved.c_str());  // a gigabyte or so
    state.SetItemsProcessed(static_cast<std::int64_t>(ALL_PAIRS) * state.iterations());
    state.counters["plain_ms"] =
        benchmark::Counter(totals.reference_seconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["over_plain"] = totals.measured_seconds / totals.reference_seconds;
}
BENCHMARK_CAPTURE(BM_Tool_Batch_OverPlain, text_count_53, "text", all_pairs_file)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tool_Batch_OverPlain, json_count_53, "json", all_pairs_file)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tool_Batch_OverPlain, text_mixed_counts, "text", mixed_counts_file)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tool_Batch_OverPlain, json_mixed_counts, "json", mixed_counts_file)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_Tool_Map_Text(benchmark::State& state) {
    time_tool(state, {"map", "--from", "90"}, zarn_exchange::K410_TILES);
}
BENCHMARK(BM_Tool_Map_Text)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Tool_Map_Svg(benchmark::State& state) {
    time_tool(state, {"map", "--from", "90", "--format", "svg"}, zarn_exchange::K410_TILES);
}
BENCHMARK(BM_Tool_Map_Svg)->UseManualTime()->Unit(benchmark::kMillisecond);

// `program plan 0 1 53` beside `reference`, spawned the same way
// (run_side_by_side). The counter `ratio`, the program's total time over the
// reference's, is the start-up's figure: what a spawn and exit cost on the
// machine at that moment cancels; `reference_us` is the reference's mean
// time.
void time_plan_beside(benchmark::State& state, const std::string& program,
                      const std::string& reference, const std::string& reference_us,
                      const std::string& ratio) {
    const std::vector<std::string> plan = {"plan", "0", "1", "53"};
    const SideBySide totals = run_side_by_side(
        state, "the tool or its reference did not exit with status 0",
        [&] { return run_program(program, plan); }, [&] { return run_program(reference, {}); });
    state.counters[reference_us] =
        benchmark::Counter(totals.reference_seconds * 1e6, benchmark::Counter::kAvgIterations);
    state.counters[ratio] = totals.measured_seconds / totals.reference_seconds;
}

// Beside /bin/true: over_true.
void BM_Tool_Plan_StartUp(benchmark::State& state) {
    time_plan_beside(state, ZARN_EXCHANGE_TOOL_PATH, "/bin/true", "true_us", "over_true");
}
BENCHMARK(BM_Tool_Plan_StartUp)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Beside a C++ program that does nothing, linked as the tool is
// (plain_program.cpp): over_plain, what the tool's start-up and its one plan
// cost over what any C++ program of its link pays.
void BM_Tool_Plan_StartUp_OverPlainProgram(benchmark::State& state) {
    time_plan_beside(state, ZARN_EXCHANGE_TOOL_PATH, ZARN_BENCH_PLAIN_PROGRAM, "plain_us",
                     "over_plain");
}
BENCHMARK(BM_Tool_Plan_StartUp_OverPlainProgram)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The tool's start-up alone, up to where `plan` would begin its work
// (tool_startup.cpp), beside the same program: over_plain, what the tool
// itself costs before any command over what any C++ program of its link pays.
void BM_Tool_StartUp_OverPlainProgram(benchmark::State& state) {
    time_plan_beside(state, ZARN_BENCH_TOOL_STARTUP, ZARN_BENCH_PLAIN_PROGRAM, "plain_us",
                     "over_plain");
}
BENCHMARK(BM_Tool_StartUp_OverPlainProgram)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
