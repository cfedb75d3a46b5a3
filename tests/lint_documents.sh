#!/usr/bin/env bash
# The man page and the bash completion that the build makes, checked by
# outside tools: `mandoc -T lint` (nothing to say: no error, warning or style
# message), the page rendered 80 columns wide (no line wider) and
# `shellcheck` (no finding), which also checks each SCRIPT (the Debian
# packages' maintainer scripts).
# Usage: tests/lint_documents.sh MAN_PAGE COMPLETION [SCRIPT...]
set -uo pipefail
man_page=$1
completion=$2
shift 2
status=0
for program in mandoc shellcheck; do
  if ! command -v "$program" >/dev/null; then
    echo "lint_documents: $program is missing (the Debian package $program)" >&2
    exit 1
  fi
done
lint=$(mandoc -T lint -W style "$man_page" 2>&1)
if [ -n "$lint" ]; then
  echo "mandoc -T lint $man_page:" >&2
  echo "$lint" >&2
  status=1
fi
# The page as a terminal of 80 columns shows it (as MANWIDTH=80 man does):
# no line wider, the unfilled ones (SYNOPSIS, usages) among them. Bold and
# underline come as overstrikes, which take no column.
wide=$(mandoc -T ascii -O width=80 "$man_page" | sed 's/.\x08//g' | awk 'length > 80')
if [ -n "$wide" ]; then
  echo "$man_page: lines wider than 80 columns on an 80-column terminal:" >&2
  echo "$wide" >&2
  status=1
fi
shellcheck "$completion" "$@" >&2 || status=1
exit "$status"
