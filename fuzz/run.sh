#!/usr/bin/env bash
# Runs each fuzz target under libFuzzer in turn, one at a time, for SECONDS
# seconds, from its seed corpus; what it finds goes under BUILD/findings/
# TARGET (new inputs in corpus/, crash-, leak-, timeout- and oom- files
# beside it). Then prints what each run did, and exits 1 when a run found
# anything or libFuzzer itself failed. Without TARGET, every target that
# the fuzz build lists in BUILD/fuzz/targets.txt.
#
#   fuzz/run.sh SECONDS BUILD [TARGET...]
#   fuzz/run.sh --merge BUILD [TARGET...]
#
# --merge adds to fuzz/corpus/TARGET those inputs found by the last run that
# reach coverage the seed corpus does not, minimised by libFuzzer.
set -uo pipefail

merge=0
if [ "${1:-}" = --merge ]; then
    merge=1
    seconds=0
else
    seconds=$1
fi
build=$(cd "$2" && pwd)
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

# An input that takes seconds is far above a normal one, which takes
# microseconds. Paths are absolute: a target's set-up may change its working
# folder.
timeout_s=${FUZZ_TIMEOUT_S:-5}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
# Reports name functions and lines with the symbolizer of the same release.
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-16/bin/llvm-symbolizer}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if [ "$merge" = 1 ]; then
    failed=0
    for target in "$@"; do
        found="$build/findings/$target/corpus"
        if [ ! -d "$found" ]; then
            echo "$target: nothing found to merge (no $found): run make fuzz first" >&2
            continue
        fi
        before=$(find "$source_dir/corpus/$target" -type f | wc -l)
        if ! "$build/fuzz/fuzz_$target" -merge=1 -timeout="$timeout_s" \
                "$source_dir/corpus/$target" "$found" >"$build/findings/$target/merge.log" 2>&1; then
            echo "merging $target failed:" >&2
            tail -n 20 "$build/findings/$target/merge.log" >&2
            failed=1
            continue
        fi
        after=$(find "$source_dir/corpus/$target" -type f | wc -l)
        echo "$target: $((after - before)) inputs added to fuzz/corpus/$target"
    done
    exit "$failed"
fi

count() {  # count FOLDER PREFIX: the files named PREFIX* in FOLDER
    find "$1" -maxdepth 1 -type f -name "$2*" | wc -l
}

failed=0
summary=$(printf '%-18s %8s %12s %9s %7s %9s %7s %7s %6s %8s %5s\n' \
    target seconds execs execs/s edges features corpus crashes leaks timeouts ooms)
for target in "$@"; do
    out="$build/findings/$target"
    rm -rf "$out"
    mkdir -p "$out/corpus"
    log="$out/libfuzzer.log"
    echo "fuzzing $target for $seconds s (log: $log)" >&2
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout="$timeout_s" \
        -print_final_stats=1 -artifact_prefix="$out/" \
        "$out/corpus" "$source_dir/corpus/$target" >"$log" 2>&1
    status=$?
    # The last status line: "#N ... cov: EDGES ft: FEATURES corp: INPUTS/SIZE ...".
    last=$(grep -E '^#[0-9]+.* cov: ' "$log" | tail -n 1)
    field() { sed -nE "s/.* $1: ([0-9]+).*/\1/p" <<<"$last"; }
    stat() { sed -nE "s/^stat::$1: *([0-9]+).*/\1/p" "$log" | tail -n 1; }
    crashes=$(count "$out" crash-)
    leaks=$(count "$out" leak-)
    timeouts=$(count "$out" timeout-)
    ooms=$(count "$out" oom-)
    summary+=$'\n'$(printf '%-18s %8s %12s %9s %7s %9s %7s %7s %6s %8s %5s' "$target" "$seconds" \
        "$(stat number_of_executed_units)" "$(stat average_exec_per_sec)" \
        "$(field cov)" "$(field ft)" "$(field corp)" "$crashes" "$leaks" "$timeouts" "$ooms")
    if [ $((crashes + leaks + timeouts + ooms)) != 0 ]; then
        echo "$target: found inputs in $out (see $log); replay one with" \
             "$build/fuzz/fuzz_$target FILE" >&2
        failed=1
    elif [ "$status" != 0 ]; then
        echo "libFuzzer failed on $target (status $status):" >&2
        tail -n 20 "$log" >&2
        failed=1
    fi
done
echo "$summary"
exit "$failed"
