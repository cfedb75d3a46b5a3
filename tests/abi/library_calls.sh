#!/usr/bin/env bash
# Holds what the README says of the library to the undefined symbols of its
# objects: each call of input or output, of operator new or of a throw is one
# that LIST names for that unit, with its reason, and each line of LIST is a
# call some unit still makes. The planner's units may have none.
# Usage: library_calls.sh LIST OBJECT...
set -euo pipefail
list=$1
shift
planner_units="plan.cpp plan_many.cpp plan_kernel_avx2.cpp"
# The three kinds, over demangled names: the standard streams and C's
# input and output, allocation, and throwing (directly or by the standard
# library's helpers, which throw on the caller's behalf).
io='^std::(basic_)?(i|o|io|if|of|f|istring|ostring|string)?stream\b|^std::(basic_)?(stream|file)buf\b|^std::(basic_ios|ios_base|__ostream_insert)\b|^std::(cout|cerr|clog|cin)$|^(__)?(v?f?printf|puts|fputs|putc|fputc|putchar|fwrite|fread|fopen|fclose|fflush|perror|write|read|open|close|syslog)(_chk)?$'
allocation='^operator new'
throwing='^__cxa_(throw|allocate_exception|rethrow)$|^std::__throw_'

listed=$(grep -v '^#' "$list" | sed 's/ | /\t/; s/ | /\t/' | cut -f1,2)
failed=0
used=""
for object in "$@"; do
  unit=$(basename "$object" .o)
  while IFS= read -r symbol; do
    if [[ $symbol =~ $io || $symbol =~ $allocation || $symbol =~ $throwing ]]; then
      entry=$(printf '%s\t%s' "$unit" "$symbol")
      if [[ " $planner_units " == *" $unit "* ]]; then
        echo "$unit: calls $symbol, and the planner allocates, throws and writes nothing" >&2
        failed=1
      elif ! grep -qxF "$entry" <<<"$listed"; then
        echo "$unit: calls $symbol, which $list does not give it with a reason" >&2
        failed=1
      fi
      used+="$entry"$'\n'
    fi
  done < <(nm --undefined-only --demangle "$object" | sed 's/^ *U //')
done
while IFS= read -r entry; do
  if [ -n "$entry" ] && ! grep -qxF "$entry" <<<"$used"; then
    echo "$list gives ${entry/$'\t'/ the call } to no purpose: no such call is made any more" >&2
    failed=1
  fi
done <<<"$listed"
if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "$# units call only what $list gives them, the planner's none of it"
