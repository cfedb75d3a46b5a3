#!/usr/bin/env bash
# Runs the benchmarks of a Release build and prints median, minimum and
# maximum of each:
#   planner   the planner over all pairs of K410 tiles, its parts, and reading rows
#             back through the pair index beside it (planner_bench)
#   tool      zarn-exchange batch over all pairs, text and JSON, alone and over a
#             plain C program writing the same lines (plain_lines), map, and the
#             start-up of plan over /bin/true's and over a C++ program that does
#             nothing, linked as the tool is (plain_program), spawned alike (tool_bench)
#   memory    peak resident size of batch on two input sizes (/usr/bin/time -v)
#   start-up  the report against a plain C program writing the same lines (hyperfine)
#   python    plan_many and one point_to_point call from Python, beside the C++
#             planner in the same run (plan_many_bench.py, with PYTHON)
# Raw results go to BUILD/results. Usage: bench/run.sh [BUILD] (default build/bench);
# REPETITIONS (default 10) and STARTUP_RUNS (default 1000) set the run counts;
# PYTHON (default /usr/bin/python3) is the interpreter the package was built for.
set -euo pipefail

build=${1:-build/bench}
repetitions=${REPETITIONS:-10}
startup_runs=${STARTUP_RUNS:-1000}
python=${PYTHON:-/usr/bin/python3}
results="$build/results"
mkdir -p "$results"

echo "== machine"
"$(dirname "$0")/machine.sh" "before the run"

# The tool's start-up is held to plain_program's: the two must load the same
# shared libraries.
needed() { readelf -d "$1" | awk '/\(NEEDED\)/ {print $NF}'; }
if [ "$(needed "$build/tools/zarn-exchange")" != "$(needed "$build/bench/plain_program")" ]; then
    echo "plain_program does not load the libraries the tool loads" >&2
    exit 1
fi

# Repetitions run interleaved in random order, so that a passing load on the
# machine spreads over all benchmarks instead of skewing a few.
for bench in planner tool; do
    "$build/bench/${bench}_bench" \
        --benchmark_repetitions="$repetitions" \
        --benchmark_enable_random_interleaving=true \
        --benchmark_display_aggregates_only=true \
        --benchmark_out="$results/$bench.json" --benchmark_out_format=json >&2
done

# Median, minimum and maximum over the repetitions of each benchmark: time
# per plan where it is counted, otherwise wall time; and items per second, or
# the time over /bin/true's where it ran beside it.
summarize() {
    jq -r '
      def median: sort | if length % 2 == 1 then .[length / 2 | floor]
                         else (.[length / 2 - 1] + .[length / 2]) / 2 end;
      def spread(f): [.[] | f] | "\(median | . * 1000 | round / 1000) (\(min | . * 1000 | round / 1000) .. \(max | . * 1000 | round / 1000))";
      [.benchmarks[] | select(.run_type == "iteration")]
      | group_by(.run_name) | sort_by(.[0].family_index, .[0].per_family_instance_index)[]
      | if .[0].per_plan then
          "\(.[0].run_name): \(spread(.per_plan * 1e9)) ns per plan, \(spread(.items_per_second / 1e6)) M plans/s"
        elif .[0].over_plain then
          "\(.[0].run_name): \(spread(.real_time)) \(.[0].time_unit), \(spread(.over_plain)) x the plain program"
        elif .[0].items_per_second then
          "\(.[0].run_name): \(spread(.real_time)) \(.[0].time_unit), \(spread(.items_per_second / 1e6)) M items/s"
        elif .[0].over_true then
          "\(.[0].run_name): \(spread(.real_time)) \(.[0].time_unit), \(spread(.over_true)) x /bin/true"
        elif .[0].over_plain then
          "\(.[0].run_name): \(spread(.real_time)) \(.[0].time_unit), \(spread(.over_plain)) x a plain C++ program"
        else
          "\(.[0].run_name): \(spread(.real_time)) \(.[0].time_unit)"
        end' "$1"
}
echo "== planner: median (min .. max) of $repetitions runs"
summarize "$results/planner.json"
# The benchmarks that time two things side by side in each iteration keep
# each time and their ratio as counters: median (min .. max) of each.
echo "== side by side in each iteration: median (min .. max) of $repetitions runs"
jq -r '
  def median: sort | if length % 2 == 1 then .[length / 2 | floor]
                     else (.[length / 2 - 1] + .[length / 2]) / 2 end;
  def spread(f): [.[] | f] | "\(median | . * 1000 | round / 1000) (\(min | . * 1000 | round / 1000) .. \(max | . * 1000 | round / 1000))";
  [.benchmarks[] | select(.run_type == "iteration" and (.run_name | test("Beside")))]
  | group_by(.run_name)[]
  | .[0].run_name as $name
  | ([.[0] | keys[] | select(test("_(ns|ms)$|_to_"))]) as $counters
  | "\($name): " + ([$counters[] as $c | "\($c) \(spread(.[$c]))"] | join(", "))' \
    "$results/planner.json"
echo "== tool: median (min .. max) of $repetitions runs, wall time of the whole process"
summarize "$results/tool.json"

echo "== memory: peak resident size of batch, all pairs and the first 200,000 lines"
all_pairs="$build/bench/all_pairs_53.txt"
head -n 200000 "$all_pairs" > "$results/first_200000.txt"
for input in "$all_pairs" "$results/first_200000.txt"; do
    for format in text json; do
        peak=$( { /usr/bin/time -v "$build/tools/zarn-exchange" batch --format "$format" "$input" \
                  >/dev/null; } 2>&1 | awk -F': ' '/Maximum resident set size/ {print $2}')
        echo "$(basename "$input") $format: $peak KB"
    done
done

echo "== start-up: the report against a plain C program, $startup_runs runs each"
if ! cmp -s <("$build/bench/plain_eight_lines") <("$build/examples/mixed_timing"); then
    echo "the yardstick does not write the report's lines" >&2
    exit 1
fi
hyperfine --shell=none --warmup 100 --runs "$startup_runs" --style basic \
    --export-json "$results/startup.json" \
    "$build/bench/plain_eight_lines" "$build/examples/mixed_timing" >&2
jq -r '.results as $r
       | $r[] | "\(.command | split("/") | last): median \(.median * 1e6 | round) us (\(.min * 1e6 | round) .. \(.max * 1e6 | round))"' \
    "$results/startup.json"
jq -r '.results | "ratio of medians: \((.[1].median / .[0].median) * 100 | round / 100)"' "$results/startup.json"

echo "== python: median (min .. max) of $repetitions runs, each beside a run of the C++ planner"
PYTHONPATH="$build/python" "$python" "$(dirname "$0")/plan_many_bench.py" "$build" "$results" "$repetitions"
