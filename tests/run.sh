#!/usr/bin/env bash
# Runs one step of the build with its output in a log, shown only when it
# fails: then the failing tests' output, where tests ran, or else the log's
# first errors; and one line that says what failed, where the full log is and,
# given --note, what that means. When tests ran and passed, prints ctest's
# count of them.
#
#   tests/run.sh [--note TEXT] WHAT LOG COMMAND...
set -uo pipefail
note=
if [ "${1:-}" = --note ]; then
  note="; $2"
  shift 2
fi
what=$1
log=$2
shift 2
mkdir -p "$(dirname "$log")"
"$@" >"$log" 2>&1
status=$?
summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)
if [ "$status" -eq 0 ]; then
  [ -z "$summary" ] || echo "$summary (full log: $log)"
  exit 0
fi
if [ -n "$summary" ]; then
  # What ctest printed, without the lines of tests that passed.
  sed -n '/^Test project /,$p' "$log" | grep -vE '^ *Start +[0-9]+: |Test +#[0-9]+: .* Passed ' >&2
  echo "$summary; full log: $log$note" >&2
else
  { grep -A 2 -E 'error|Error|FAILED|^[EW]: ' "$log" || tail -n 12 "$log"; } | head -n 16 >&2
  echo "$what failed (full log: $log)$note" >&2
fi
exit "$status"
