#!/usr/bin/env bash
# Two Release builds of the benchmarks side by side, the code before a change
# and after it: whether the change is within noise. Each of ROUNDS rounds runs
# planner_bench and then tool_bench of both builds, one right after the other
# in an order drawn anew each time, REPETITIONS repetitions of each benchmark.
# For each benchmark it prints after over before: the median of the rounds'
# ratios (each the ratio of the two medians of that round's repetitions), with
# the smallest and largest. The figure compared is the time per plan where it
# is counted, otherwise the wall time; and, beside plan's start-up, its ratio
# to /bin/true and to a plain C++ program linked as the tool is, and beside
# batch's runs next to a plain program writing the same lines, their ratio to
# it. A ratio whose range holds 1 is within the noise of the run.
#
# Usage: bench/compare.sh BEFORE_BUILD AFTER_BUILD
#   two trees of the bench preset (make bench-compare BEFORE=REV builds both);
#   ROUNDS (default 5), REPETITIONS (default 3) and FILTER (a
#   --benchmark_filter regex, default all) set the runs. Raw results go to
#   AFTER_BUILD/results/compare.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 BEFORE_BUILD AFTER_BUILD" >&2; exit 2; }
declare -A builds=([before]=$1 [after]=$2)
rounds=${ROUNDS:-5}
repetitions=${REPETITIONS:-3}
filter=${FILTER:-.}
results="$2/results/compare"
for side in before after; do
    for bench in planner tool; do
        [ -x "${builds[$side]}/bench/${bench}_bench" ] || {
            echo "$0: no ${builds[$side]}/bench/${bench}_bench: build the bench preset there" >&2
            exit 2
        }
    done
done
rm -rf "$results"
mkdir -p "$results"

echo "== machine"
"$(dirname "$0")/machine.sh" "before the run"

for ((round = 1; round <= rounds; round++)); do
    for bench in planner tool; do
        order=(before after)
        [ $((RANDOM % 2)) -eq 0 ] || order=(after before)
        for side in "${order[@]}"; do
            echo "round $round of $rounds: $bench, $side" >&2
            "${builds[$side]}/bench/${bench}_bench" \
                --benchmark_filter="$filter" \
                --benchmark_repetitions="$repetitions" \
                --benchmark_enable_random_interleaving=true \
                --benchmark_display_aggregates_only=true \
                --benchmark_out="$results/$round-$side-$bench.json" \
                --benchmark_out_format=json >>"$results/console.log" 2>&1
        done
    done
done
"$(dirname "$0")/machine.sh" "after the run" | tail -n 1

echo "== after / before: median (min .. max) of $rounds rounds, each the ratio of the medians of" \
     "$repetitions repetitions"
# One record per run of a benchmark and figure; keyed by name, ordered as the
# programs list them; a benchmark only one build has is named as such.
jq -n -r '
  def median: sort | if length % 2 == 1 then .[length / 2 | floor]
                     else (.[length / 2 - 1] + .[length / 2]) / 2 end;
  def r3: (. * 1000 | round) as $m | "\($m / 1000 | floor).\("00\($m % 1000)"[-3:])";
  [inputs
   | (input_filename | capture("/(?<round>[0-9]+)-(?<side>[a-z]+)-(?<bench>[a-z]+)\\.json$")) as $file
   | .benchmarks[] | select(.run_type == "iteration" and (.error_occurred | not))
   | {round: $file.round, side: $file.side,
      order: [$file.bench != "planner", .family_index, .per_family_instance_index]} as $run
   | ($run + {name: .run_name, figure: (.per_plan // .real_time)}),
     (select(.over_true) | $run + {name: "\(.run_name) over /bin/true", figure: .over_true,
                                   order: ($run.order + [1])}),
     (select(.over_plain) | $run + {name: "\(.run_name) over its plain program",
                                    figure: .over_plain, order: ($run.order + [1])})]
  | group_by(.name) | sort_by(map(select(.side == "after")) | .[0].order // [])[]
  | .[0].name as $name
  | [group_by(.round)[]
     | [(map(select(.side == "before") | .figure) | select(length > 0) | median),
        (map(select(.side == "after") | .figure) | select(length > 0) | median)]
     | select(length == 2) | .[1] / .[0]] as $ratios
  | if ($ratios | length) > 0 then
      "\($name): \($ratios | median | r3) (\($ratios | min | r3) .. \($ratios | max | r3))"
    else
      "\($name): only \(.[0].side)"
    end' "$results"/*.json
