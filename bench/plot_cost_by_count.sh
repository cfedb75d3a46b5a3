#!/usr/bin/env bash
# Draws the planner's time per plan against the word count, from the
# results of bench/run.sh: the median of the repetitions with the minimum
# and maximum as error bars, the 10 ns target as a line, and the counts
# where the rows change shape marked.
# Usage: bench/plot_cost_by_count.sh [PLANNER_JSON] [OUTPUT_SVG]
set -euo pipefail

input=${1:-build/bench/results/planner.json}
output=${2:-docs/plan-cost-by-count.svg}
data=$(mktemp)
trap 'rm -f "$data"' EXIT

jq -r '
  def median: sort | if length % 2 == 1 then .[length / 2 | floor]
                     else (.[length / 2 - 1] + .[length / 2]) / 2 end;
  [.benchmarks[] | select(.run_type == "iteration" and (.run_name | startswith("BM_PointToPoint_AllPairs_ByCount/")))]
  | group_by(.run_name)[]
  | [.[] | .per_plan * 1e9] as $ns
  | "\(.[0].run_name | split(":") | last) \($ns | median) \($ns | min) \($ns | max)"' "$input" \
  | sort -n > "$data"
if [ ! -s "$data" ]; then
    echo "no BM_PointToPoint_AllPairs_ByCount results in $input" >&2
    exit 1
fi
machine="$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"

gnuplot <<GNUPLOT
set terminal svg size 800,450 dynamic noenhanced font "sans,12" background "white"
set output "$output"
set title "Planner cost per plan over all 2,165,312 ordered K410 tile pairs ($machine)"
set xlabel "words per transfer (count)"
set ylabel "ns per plan (median, min..max)"
set logscale x 2
set xrange [0.8:6000]
set yrange [0:*]
set grid ytics lc rgb "#dddddd"
set key bottom right
set arrow from 51.5, graph 0 to 51.5, graph 1 nohead lc rgb "#bbbbbb" dt 2
set arrow from 64.5, graph 0 to 64.5, graph 1 nohead lc rgb "#bbbbbb" dt 2
set label "receiver row order\\nchanges at 52" at 40, graph 0.93 right tc rgb "#777777"
set label "send-off word\\nfrom 65" at 80, graph 0.93 left tc rgb "#777777"
plot 10 title "target: 10 ns" lw 2 lc rgb "#c0392b" dt 1, \
     "$data" using 1:2:3:4 with yerrorbars title "" lc rgb "#2c3e50" pt 7 ps 0.6, \
     "$data" using 1:2 with lines title "point_to_point" lc rgb "#2c3e50" lw 1.5
GNUPLOT
echo "wrote $output" >&2
