#!/usr/bin/env bash
# Runs the benchmarks of a Release build and prints median, minimum and
# maximum of each, and each figure that has a goal beside its reference in the
# same run, as their ratio (listed again at the end):
#   planner   the planner over all pairs of K410 tiles, its parts, reading rows
#             back through the pair index beside it, and the bulk kernels over
#             memset of the same bytes, repetition by repetition (planner_bench)
#   tool      zarn-exchange batch over all pairs, text and JSON, alone and over a
#             plain C program writing the same lines (plain_lines), map, and the
#             plan over /bin/true's and over a C++ program that does nothing,
#             linked as the tool is (plain_program), and the tool's start-up
#             alone, up to the command (tool_startup), over the same, spawned
#             alike (tool_bench)
#   memory    peak resident size of batch on two input sizes (/usr/bin/time -v)
#   start-up  the report against a plain C program writing the same lines (hyperfine)
#   python    plan_many and one point_to_point call from Python, beside the C++
#             planner and trivial pybind11 calls in the same run (plan_many_bench.py)
#   explorer  a new sender's map in the explorer page, to the next frame, against
#             a frame at 60 Hz (explorer_speed.mjs in Debian's Chromium), when
#             Node.js, Chromium, the page and tests/explorer's playwright-core are
#             there (make test-explorer); otherwise how to run it
# Raw results go to BUILD/results. Usage: bench/run.sh [BUILD] (default build/bench);
# REPETITIONS (default 10) and STARTUP_RUNS (default 1000) set the run counts,
# EXPLORER_LOADS (default 5) and EXPLORER_SENDERS (default 30) the explorer's;
# PYTHON (default /usr/bin/python3) is the interpreter the package was built for;
# EXPLORER_PAGE (default build/explorer/zarn-exchange-explorer.html, as make
# explorer builds it) the page.
# The jq programs given to summary_jq are in single quotes for jq's own $names:
# shellcheck disable=SC2016
set -euo pipefail

build=${1:-build/bench}
repetitions=${REPETITIONS:-10}
startup_runs=${STARTUP_RUNS:-1000}
python=${PYTHON:-/usr/bin/python3}
explorer_loads=${EXPLORER_LOADS:-5}
explorer_senders=${EXPLORER_SENDERS:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
explorer_page=${EXPLORER_PAGE:-$root/build/explorer/zarn-exchange-explorer.html}
results="$build/results"
mkdir -p "$results"
side_by_side="$results/side_by_side.txt"
: > "$side_by_side"

# The goals, each a ratio to the reference run beside it, by the figure they
# hold (a regex of its benchmark's name): the one place they are set. The
# portable bulk kernel, the old loop for processors without AVX2, has none.
goals='[
  {"name": "^BM_Kernel_(?!.*/portable$)|^BM_PlanMany_AllPairs_Count53$", "within": 1.5},
  {"name": "^BM_Tool_Batch_OverPlain/", "within": 1.5},
  {"name": "^BM_Tool_StartUp_OverPlainProgram", "within": 1.1},
  {"name": "^explorer: a new sender", "within": 1}
]'
# jq -r with what every summary below is made of: median (min .. max) of the
# runs, to three places; a ratio's, to two, as "N x REFERENCE (min .. max)"; the
# goal of a figure, if it has one.
summary_jq() {
    jq -r --argjson goals "$goals" '
      def median: sort | if length % 2 == 1 then .[length / 2 | floor]
                         else (.[length / 2 - 1] + .[length / 2]) / 2 end;
      def r3: . * 1000 | round / 1000;
      def spread(f): [.[] | f] | "\(median | r3) (\(min | r3) .. \(max | r3))";
      def r2: . * 100 | round / 100;
      def times(f; $reference): [.[] | f]
        | "\(median | r2) x \($reference) (\(min | r2) .. \(max | r2))";
      def goal($name): first($goals[] | .name as $re | select($name | test($re)) | "; goal: within \(.within) x")
                       // "";
    '"$1" "${@:2}"
}
# Prints its input, keeping the lines that match the regex PATTERN (a figure
# beside its reference) for the list at the end.
keep() {
    local line
    while IFS= read -r line; do
        printf '%s\n' "$line"
        if [[ $line =~ $1 ]]; then
            printf '%s\n' "$line" >> "$side_by_side"
        fi
    done
}

echo "== machine"
"$(dirname "$0")/machine.sh" "before the run"

# The tool's start-up is held to plain_program's: the two must load the same
# shared libraries.
needed() { readelf -d "$1" | awk '/\(NEEDED\)/ {print $NF}'; }
if [ "$(needed "$build/tools/zarn-exchange")" != "$(needed "$build/bench/plain_program")" ] \
   || [ "$(needed "$build/bench/tool_startup")" != "$(needed "$build/bench/plain_program")" ]; then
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
# the time over that of the reference run beside it (/bin/true, or the plain
# programs: plain_lines for batch, plain_program for the start-up).
summarize() {
    summary_jq '
      [.benchmarks[] | select(.run_type == "iteration")]
      | group_by(.run_name) | sort_by(.[0].family_index, .[0].per_family_instance_index)[]
      | .[0].run_name as $name
      | if .[0].per_plan then
          "\($name): \(spread(.per_plan * 1e9)) ns per plan, \(spread(.items_per_second / 1e6)) M plans/s"
        elif .[0].over_plain then
          (if $name | test("StartUp") then "plain_program" else "plain_lines" end) as $plain
          | "\($name): \(spread(.real_time)) \(.[0].time_unit), \(times(.over_plain; $plain))\(goal($name))"
        elif .[0].items_per_second then
          "\($name): \(spread(.real_time)) \(.[0].time_unit), \(spread(.items_per_second / 1e6)) M items/s"
        elif .[0].over_true then
          "\($name): \(spread(.real_time)) \(.[0].time_unit), \(times(.over_true; "/bin/true"))"
        else
          "\($name): \(spread(.real_time)) \(.[0].time_unit)"
        end' "$1"
}
echo "== planner: median (min .. max) of $repetitions runs"
summarize "$results/planner.json"
# The benchmarks that time two things side by side in each iteration keep
# each time and their ratio as counters: median (min .. max) of each.
echo "== side by side in each iteration: median (min .. max) of $repetitions runs"
summary_jq '
  [.benchmarks[] | select(.run_type == "iteration" and (.run_name | test("Beside")))]
  | group_by(.run_name)[]
  | .[0].run_name as $name
  | ([.[0] | keys[] | select(test("_(ns|ms)$|_to_"))]) as $counters
  | "\($name): " + ([$counters[] as $c | "\($c) \(spread(.[$c]))"] | join(", "))' \
    "$results/planner.json"
# Each bulk kernel's time per plan (per pair for timings) over memset's of the
# same bytes, BM_PlainStore_AllPairs (plans and errors) or
# BM_PlainStore_AllPairs_Timings (timings and errors), taken in each
# repetition: the interleaving spreads a passing load over both alike.
echo "== bulk planning over memset of the same bytes: median (min .. max) of $repetitions repetitions," \
     "each the kernel's time over the same repetition of BM_PlainStore_AllPairs(_Timings)"
summary_jq '
  [.benchmarks[] | select(.run_type == "iteration" and (.error_occurred | not))] as $runs
  | ($runs | map(select(.run_name | startswith("BM_PlainStore_AllPairs")))
           | map({key: "\(.run_name) \(.repetition_index)", value: .per_plan}) | from_entries) as $memset
  | $runs | map(select(.run_name | test("^BM_Kernel_|^BM_PlanMany_AllPairs_Count53$")))
  | group_by(.run_name) | sort_by(.[0].family_index, .[0].per_family_instance_index)[]
  | .[0].run_name as $name
  | (if $name | test("TimingMany") then "BM_PlainStore_AllPairs_Timings"
     else "BM_PlainStore_AllPairs" end) as $yardstick
  | "\($name): \(times(.per_plan / $memset["\($yardstick) \(.repetition_index)"]; "memset"))"
    + (goal($name) | if . == "" and ($name | test("/portable$")) then "; the old loop, no goal" else . end)' \
    "$results/planner.json" | keep '; goal: '
echo "== tool: median (min .. max) of $repetitions runs, wall time of the whole process"
summarize "$results/tool.json" | keep '; goal: '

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
jq -r '.results | "mixed_timing over plain_eight_lines, ratio of medians: \((.[1].median / .[0].median) * 100 | round / 100)"' \
    "$results/startup.json" | keep 'ratio of medians'

echo "== python: median (min .. max) of $repetitions runs, each beside a run of the C++ planner"
PYTHONPATH="$build/python" "$python" "$(dirname "$0")/plan_many_bench.py" "$build" "$results" "$repetitions" \
    | keep ' against '

# A frame at 60 Hz is the explorer's yardstick: a new sender's map is to be
# drawn by the next one.
echo "== explorer: a new sender's map to the next frame in headless Chromium, against a frame at 60 Hz"
chromium=${ZARN_EXCHANGE_CHROMIUM:-/usr/bin/chromium}
if command -v node >/dev/null && [ -x "$chromium" ] && [ -f "$explorer_page" ] \
   && [ -d "$root/tests/explorer/node_modules/playwright-core" ]; then
    node "$root/bench/explorer_speed.mjs" "$explorer_page" "$explorer_loads" "$explorer_senders" \
        --out="$results/explorer.json" >&2
    summary_jq '
      .[0]
      | "explorer: a new sender'"'"'s map, to the next frame: \(.frame | times(. / (1000 / 60); "a frame"))," +
        " \(.frame | spread(.)) ms over \(.frame | length) senders\(goal("explorer: a new sender"))",
        "explorer: nothing new, to the next frame: \(.idle | spread(.)) ms",
        "explorer: ready (module compiled, first map drawn): \(.ready | spread(.)) ms over \(.ready | length) loads"' \
        "$results/explorer.json" | keep '; goal: '
else
    echo "explorer: not measured: it needs Node.js, Chromium, the page and tests/explorer's" \
         "playwright-core (make test-explorer); then node bench/explorer_speed.mjs" \
         "$explorer_page $explorer_loads $explorer_senders" | keep 'not measured'
fi

echo "== side by side: each figure above held to a goal or to a reference run beside it"
cat "$side_by_side"
"$(dirname "$0")/machine.sh" "after the run" | tail -n 1
echo "the run took $((SECONDS / 60)) min $((SECONDS % 60)) s"
