#!/usr/bin/env bash
# The symbols the shared library exports, demangled and sorted, against the
# list that says what they must be. A change of the API changes the list, and
# the list is changed by hand, where a review sees it; its lines that start
# with # are comments.
# Usage: exported_symbols.sh LIBRARY LIST
set -euo pipefail
library=$1
list=$2
actual=$(nm --dynamic --defined-only --demangle "$library" | cut -d' ' -f3- | LC_ALL=C sort -u)
listed=$(grep -v '^#' "$list")
if [ "$actual" != "$listed" ]; then
  echo "$library exports other symbols than $list lists (< exported, > listed):" >&2
  diff <(printf '%s\n' "$actual") <(printf '%s\n' "$listed") >&2 || true
  echo "an export that belongs to the API is marked ZARN_EXCHANGE_API and added to the list;" \
    "any other must not be exported" >&2
  exit 1
fi
echo "$(printf '%s\n' "$listed" | wc -l) symbols exported, as $list lists"
