#!/usr/bin/env bash
# `make install` into a scratch prefix, from the build that the suite runs
# in: the tool runs from there, its man page is the one made from the help
# texts, the schemas of its JSON output are the source tree's, its bash
# completion offers the commands, the options of a command and the values of
# an option, and make install says where the completion went and how to load
# it when bash-completion does not look there.
# Usage: tests/installed_tool.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -euo pipefail
source_dir=$1
build=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
unset MAKEFLAGS MFLAGS MAKELEVEL

fail() { echo "installed tool: $*" >&2; exit 1; }

# make install PREFIX=$prefix, with XDG_DATA_DIRS as given ("-": unset);
# what it says goes to $work/install.err.
install() {
  local data_dirs=$1
  (
    if [ "$data_dirs" = - ]; then unset XDG_DATA_DIRS; else export XDG_DATA_DIRS="$data_dirs"; fi
    unset BASH_COMPLETION_USER_DIR XDG_DATA_HOME
    make -s -C "$source_dir" install PREFIX="$prefix" BUILD="$build" INSTALL_EXPLORER=no 2>"$work/install.err"
  ) || { cat "$work/install.err"; fail "make install failed"; }
}

# Whether bash-completion finds the completion where it went: what make
# install says, for a prefix it does not search and for one it does.
completion="$prefix/share/bash-completion/completions/zarn-exchange"
load_hint="add this line to ~/.bashrc: source '$completion'"
for row in "-|hint" "/usr/local/share:$prefix/share/|no hint" "$prefix/share|no hint"; do
  data_dirs=${row%%|*}
  expected=${row#*|}
  install "$data_dirs"
  grep -qxF "bash completion: $completion" "$work/install.err" \
    || fail "make install does not say where the completion went: $(cat "$work/install.err")"
  if grep -qF "$load_hint" "$work/install.err"; then said=hint; else said="no hint"; fi
  [ "$said" = "$expected" ] \
    || fail "XDG_DATA_DIRS=$data_dirs: expected $expected to load the completion: $(cat "$work/install.err")"
done

# make install builds what it installs, and nothing of the tests.
targets=$({ make -qp -C "$source_dir" 2>/dev/null || true; } | sed -n 's/^INSTALL_TARGETS := //p')
[ -n "$targets" ] || fail "no INSTALL_TARGETS in the Makefile"
# shellcheck disable=SC2086 # the targets are words
if ninja -C "$build" -t inputs $targets | grep -E '(^|/)tests/'; then
  fail "make install builds the tests"
fi

tool="$prefix/bin/zarn-exchange"
[ -x "$tool" ] || fail "no $tool"
[ "$("$tool" plan 0 1 53 | cut -c1-10)" = "0(0)->1(2)" ] || fail "the installed tool does not plan"

man_page="$prefix/share/man/man1/zarn-exchange.1"
[ -f "$man_page" ] || fail "no man page at $man_page"
grep -q '^\.TH ZARN\\-EXCHANGE 1' "$man_page" || fail "the man page has no title line"
for command in plan batch decode encode where map help; do
  grep -q "^\.SS $command\$" "$man_page" || fail "the man page has no section for $command"
done
# The help's own words, as roff writes them.
grep -q 'report it on standard error and go on with' "$man_page" \
  || fail "the man page lacks the help text of --keep-going"

# The schemas of the tool's JSON output, those of the source tree and no other.
schemas="$prefix/share/zarn-exchange/schemas"
[ -d "$schemas" ] || fail "no schemas at $schemas"
installed=$(find "$schemas" -type f -printf '%f\n' | LC_ALL=C sort)
shipped=$(find "$source_dir/schemas" -name '*.schema.json' -printf '%f\n' | LC_ALL=C sort)
if [ -z "$shipped" ] || [ "$installed" != "$shipped" ]; then
  fail "$schemas holds '$installed', not the source tree's schemas '$shipped'"
fi
for schema in $shipped; do
  cmp -s "$source_dir/schemas/$schema" "$schemas/$schema" || fail "$schemas/$schema differs from the source tree's"
done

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
echo "installed tool: bin, man page, schemas and completion in $prefix"
