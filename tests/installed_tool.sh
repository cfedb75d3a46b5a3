#!/usr/bin/env bash
# `make install` into a scratch prefix: the tool runs from there, its man
# page is the one made from the help texts, and its bash completion offers
# the commands, the options of a command and the values of an option.
# Usage: tests/installed_tool.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
unset MAKEFLAGS MFLAGS MAKELEVEL
make -s -C "$source_dir" install PREFIX="$prefix" INSTALL_BUILD="$work/build" 2>"$work/install.err" \
  || { cat "$work/install.err"; exit 1; }

fail() { echo "installed tool: $*" >&2; exit 1; }

tool="$prefix/bin/zarn-exchange"
[ -x "$tool" ] || fail "no $tool"
[ "$("$tool" plan 0 1 53 | cut -c1-10)" = "0(0)->1(2)" ] || fail "the installed tool does not plan"
[ ! -e "$work/build/tests" ] || fail "make install built the tests"

man_page="$prefix/share/man/man1/zarn-exchange.1"
[ -f "$man_page" ] || fail "no man page at $man_page"
grep -q '^\.TH ZARN\\-EXCHANGE 1' "$man_page" || fail "the man page has no title line"
for command in plan batch decode encode where map help; do
  grep -q "^\.SS $command\$" "$man_page" || fail "the man page has no section for $command"
done
# The help's own words, as roff writes them.
grep -q 'Report a malformed line on standard error and go on with the next' "$man_page" \
  || fail "the man page lacks the help text of --keep-going"

completion="$prefix/share/bash-completion/completions/zarn-exchange"
[ -f "$completion" ] || fail "no completion at $completion"
# Completes COMP_WORDS as typed and prints the offers, sorted, on one line.
offers() {
  bash -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _zarn_exchange
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$completion" "$@"
}
[ "$(offers zarn-exchange p)" = "plan " ] || fail "commands: '$(offers zarn-exchange p)'"
[ "$(offers zarn-exchange plan 0 1 53 --f)" = "--format " ] || fail "options: '$(offers zarn-exchange plan 0 1 53 --f)'"
[ "$(offers zarn-exchange map --format '')" = "csv json svg text " ] \
  || fail "values of map --format: '$(offers zarn-exchange map --format '')'"
[ "$(offers zarn-exchange plan 0 1 53 --format '')" = "json text " ] \
  || fail "values of plan --format: '$(offers zarn-exchange plan 0 1 53 --format '')'"
[ "$(offers zarn-exchange --log d)" = "debug " ] || fail "values of --log: '$(offers zarn-exchange --log d)'"
[ "$(offers zarn-exchange help ma)" = "map " ] || fail "help's command: '$(offers zarn-exchange help ma)'"
echo "installed tool: bin, man page and completion in $prefix"
