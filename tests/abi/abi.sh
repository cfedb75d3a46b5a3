#!/usr/bin/env bash
# The shared library's binary interface against the baseline, as libabigail
# reads it from the library's debug information: the exported functions and
# variables, and the layout of every type they reach.
#   abi.sh check LIBRARY BASELINE INCLUDE_DIR
#     passes when the ABI is the baseline's, or the baseline's with additions
#     (and says which); fails on a change that breaks a program built against
#     the baseline, and when the baseline is of another soname.
#   abi.sh update LIBRARY BASELINE INCLUDE_DIR
#     writes the library's ABI to BASELINE: additions under the same soname,
#     anything under a new one (a new version), never a break under the same.
set -euo pipefail
mode=$1
library=$2
baseline=$3
include_dir=$4

soname_of() { sed -n "s/^<abi-corpus [^>]*soname='\([^']*\)'.*/\1/p" "$1"; }

current=$(mktemp)
report=$(mktemp)
trap 'rm -f "$current" "$report"' EXIT
# No paths: the baseline is the same whatever folder the library was built in.
abidw --no-corpus-path --no-comp-dir-path --no-show-locs --headers-dir "$include_dir" \
  --drop-private-types --out-file "$current" "$library"
soname=$(soname_of "$current")

if [ ! -f "$baseline" ]; then
  [ "$mode" = update ] || { echo "no ABI baseline $baseline: make abi-baseline writes it" >&2; exit 1; }
  cp "$current" "$baseline"
  echo "wrote the ABI of $soname to $baseline"
  exit 0
fi
baseline_soname=$(soname_of "$baseline")

status=0
abidiff --no-show-locs "$baseline" "$current" >"$report" || status=$?
# abidiff's status is a bit mask: 1 error, 2 usage, 4 a change, 8 a change that breaks.
if [ $((status & 3)) -ne 0 ]; then
  cat "$report" >&2
  echo "abidiff could not compare $library with $baseline" >&2
  exit 1
fi

if [ "$soname" != "$baseline_soname" ]; then
  if [ "$mode" = update ]; then
    cp "$current" "$baseline"
    echo "wrote the ABI of $soname to $baseline, in place of $baseline_soname's"
    exit 0
  fi
  echo "$baseline is the ABI of $baseline_soname, the library is $soname:" \
    "make abi-baseline writes the new version's" >&2
  exit 1
fi

# abidiff calls a change of a type that a function takes or gives (a member
# added to a struct) a change, not a break: anything removed or changed is
# one here, and only additions are not.
if [ $((status & 8)) -ne 0 ] ||
  grep -qE '^[A-Za-z ]*changes summary: .*\b([1-9][0-9]* (Removed|Changed))' "$report"; then
  cat "$report" >&2
  echo "$library breaks the ABI of $baseline_soname ($baseline): a program built against it" \
    "would fail. Keep the ABI, or raise the version's minor (0.x) in CMakeLists.txt, which" \
    "gives a new soname, add its CHANGELOG entry, and make abi-baseline" >&2
  exit 1
fi

if [ $((status & 4)) -ne 0 ]; then
  if [ "$mode" = update ]; then
    cp "$current" "$baseline"
    echo "wrote the ABI of $soname with its additions to $baseline"
    exit 0
  fi
  echo "the ABI of $soname is the baseline's with additions, which keep it compatible:"
  grep -E '^(Functions|Variables) changes summary|^  [0-9]+ Added|^  \[A\]' "$report" || true
  echo "make abi-baseline records them, so that a later removal is caught"
  exit 0
fi
echo "the ABI of $soname is the baseline's ($baseline)"
