#!/usr/bin/env bash
# Two builds of the programs, each with its own compiler and C++ library,
# print the same bytes: the report, and `batch` in text and in JSON over
# every ordered pair of K410 tiles, with counts across the planner's limits
# (refusals among them), with the same exit statuses.
#
#   tests/same_output.sh REPORT TOOL OTHER_REPORT OTHER_TOOL
set -euo pipefail

report=$1 tool=$2 other_report=$3 other_tool=$4
for program in "$report" "$tool" "$other_report" "$other_tool"; do
    if [ ! -x "$program" ]; then
        echo "no program $program: build both first (make test-clang builds the GCC one)" >&2
        exit 1
    fi
done

requests=$(mktemp)
trap 'rm -f "$requests"' EXIT
awk 'BEGIN { for (s = 0; s < 1472; s++) for (r = 0; r < 1472; r++) print s, r, (s * 1472 + r) % 4150 }' \
    > "$requests"

failed=0
# same NAME COMMAND...: runs COMMAND with each build's programs in place of
# @REPORT and @TOOL, and compares the hash of its output and its status.
same() {
    local name=$1
    shift
    local one=() other=()
    for word in "$@"; do
        case "$word" in
            @REPORT) one+=("$report"); other+=("$other_report") ;;
            @TOOL) one+=("$tool"); other+=("$other_tool") ;;
            *) one+=("$word"); other+=("$word") ;;
        esac
    done
    local sum_one sum_other status_one status_other
    sum_one=$("${one[@]}" < "$requests" | sha256sum; echo "status ${PIPESTATUS[0]}")
    sum_other=$("${other[@]}" < "$requests" | sha256sum; echo "status ${PIPESTATUS[0]}")
    if [ "$sum_one" != "$sum_other" ]; then
        echo "$name: output or exit status differs:" $sum_one "against" $sum_other >&2
        failed=1
    fi
}
same report @REPORT
same "batch" @TOOL batch
same "batch --format json" @TOOL batch --format json
exit "$failed"
