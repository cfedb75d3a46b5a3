#!/usr/bin/env bash
# Runs each fuzz target under afl-fuzz in turn, one at a time, for SECONDS
# seconds, from its seed corpus, with findings under BUILD/findings/TARGET;
# then prints what each run did. Exits 1 when a run found a crash or a hang,
# or afl-fuzz itself failed. Without TARGET, every target that the fuzz
# build lists in BUILD/fuzz/targets.txt.
#
#   fuzz/run.sh SECONDS BUILD [TARGET...]
set -uo pipefail

seconds=$1
build=$2
shift 2
source_dir=$(cd "$(dirname "$0")" && pwd)

if [ $# = 0 ]; then
    list="$build/fuzz/targets.txt"
    if [ ! -s "$list" ]; then
        echo "no list of fuzz targets in $list: configure the fuzz build first" >&2
        exit 1
    fi
    mapfile -t targets < "$list"
    set -- "${targets[@]}"
fi

# No terminal, no say over the machine's settings: no screen, no CPU binding
# (others share the cores), and no stop over the core pattern or frequency
# scaling. Hangs are calls that take a second, far above a normal input.
export AFL_NO_UI=1 AFL_NO_AFFINITY=1 AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
timeout_ms=${FUZZ_TIMEOUT_MS:-1000}

stat() {  # stat FILE NAME: one value of afl-fuzz's fuzzer_stats
    sed -n "s/^$2 *: *//p" "$1"
}

failed=0
summary=$(printf '%-18s %8s %10s %9s %7s %8s %6s %10s\n' \
    target seconds execs execs/s corpus crashes hangs stability)
for target in "$@"; do
    out="$build/findings/$target"
    rm -rf "$out"
    mkdir -p "$out"
    echo "fuzzing $target for $seconds s (log: $out/afl-fuzz.log)" >&2
    afl-fuzz -V "$seconds" -t "$timeout_ms" -i "$source_dir/corpus/$target" -o "$out" \
        -- "$build/fuzz/fuzz_$target" @@ >"$out/afl-fuzz.log" 2>&1
    status=$?
    stats="$out/default/fuzzer_stats"
    if [ "$status" != 0 ] || [ ! -f "$stats" ]; then
        echo "afl-fuzz failed on $target (status $status):" >&2
        tail -n 20 "$out/afl-fuzz.log" >&2
        failed=1
        continue
    fi
    crashes=$(stat "$stats" saved_crashes)
    hangs=$(stat "$stats" saved_hangs)
    summary+=$'\n'$(printf '%-18s %8s %10s %9s %7s %8s %6s %10s' "$target" \
        "$(stat "$stats" run_time)" "$(stat "$stats" execs_done)" \
        "$(stat "$stats" execs_per_sec)" "$(stat "$stats" corpus_count)" \
        "$crashes" "$hangs" "$(stat "$stats" stability)")
    if [ "$crashes" != 0 ] || [ "$hangs" != 0 ]; then
        echo "$target: inputs in $out/default/crashes and $out/default/hangs;" \
             "replay one with $build/fuzz/fuzz_$target FILE" >&2
        failed=1
    fi
done
echo "$summary"
exit "$failed"
