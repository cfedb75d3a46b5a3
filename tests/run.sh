#!/usr/bin/env bash
# Runs a ctest preset with its output in a log, and prints a short summary:
# the count of tests passed and, only when some failed, each failure's name
# and output. Usage: tests/run.sh PRESET BUILD_DIR
set -uo pipefail
preset=$1
build=$2
log="$build/ctest.log"
mkdir -p "$build"
ctest --preset "$preset" >"$log" 2>&1
status=$?
summary=$(grep -E '^[0-9]+% tests passed' "$log" || true)
if [ "$status" -eq 0 ]; then
  echo "${summary:-ctest passed} (full log: $log)"
  exit 0
fi
# What ctest printed, without the lines of tests that passed.
grep -vE '^ *Start +[0-9]+: |Test +#[0-9]+: .* Passed ' "$log" >&2
echo "${summary:-ctest failed}; full log: $log" >&2
exit "$status"
