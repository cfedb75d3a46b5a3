#!/usr/bin/env bash
# The Debian packages that make package made, on the machine they are for:
# installed with apt-get, each used as a user would (the tool, its man page
# and the schemas of its JSON, an outside CMake project and a pkg-config
# build against the library, the Python module, the explorer page, the
# documentation site), then
# purged, after which no file of theirs may be left. make test-fresh runs it
# in a bare Debian 12 root, as root. Usage: tests/installed_debs.sh DEB_DIR
set -euo pipefail
debs=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check() { echo "installed_debs: $*" >&2; }
fail() { echo "installed_debs: FAILED: $*" >&2; exit 1; }

# What the checks use that the packages do not bring: installed first, so
# that their files are there before and after.
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends man-db pkg-config \
  python3-jsonschema >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log" >&2; fail "installing man-db, pkg-config and python3-jsonschema"; }

# Every path on the machine but what changes by itself (the kernel's, the
# temporary ones, this home, apt's and dpkg's own records, logs) and the
# caches that other packages own (man-db's index, debconf's).
paths() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /root \
    -o -path /run -o -path /var/cache/apt -o -path /var/lib/apt -o -path /var/lib/dpkg \
    -o -path /var/log -o -path /var/cache/man -o -path /var/cache/debconf \) -prune -o -print |
    LC_ALL=C sort
}
paths >"$work/before"

packages=()
for deb in "$debs"/*.deb; do packages+=("$(dpkg-deb --field "$deb" Package)"); done
[ ${#packages[@]} -gt 0 ] || fail "no packages in $debs"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$debs"/*.deb >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log" >&2; fail "apt-get install of ${packages[*]}"; }
check "installed ${packages[*]}"

# The tool, and its manual.
zarn-exchange plan 0 1 53 | grep -q '^0(0)->1(2) sender=\[' || fail "zarn-exchange plan 0 1 53"
man -P cat zarn-exchange 2>/dev/null | grep -q 'zarn-exchange' || fail "man zarn-exchange"
check "the tool plans, man zarn-exchange shows its page"

# Its JSON, checked with its schemas as the README shows.
schemas=/usr/share/zarn-exchange/schemas
zarn-exchange plan 0 1 53 --format json | jsonschema "$schemas/plan.schema.json" \
  || fail "zarn-exchange plan 0 1 53 --format json against $schemas/plan.schema.json"
zarn-exchange where 1412 --format json | jsonschema "$schemas/where.schema.json" \
  || fail "zarn-exchange where 1412 --format json against $schemas/where.schema.json"
check "the tool's JSON is valid under its schemas in $schemas"

# The README's example, built against the installed library both ways; each
# program loads the packaged library.
sed -n '/^<!-- api-example -->$/,/^<!-- \/api-example -->$/p' "$source_dir/README.md" |
  sed '1,2d;$d' | sed '$d' >"$work/example.cpp"
[ -s "$work/example.cpp" ] || fail "no API example in README.md"
uses_packaged_library() {
  "$1" >/dev/null || fail "$1 failed"
  local loaded
  loaded=$(ldd "$1" | sed -n 's/.*libzarn_exchange\.so\.[0-9.]* => \([^ ]*\).*/\1/p')
  if [ -z "$loaded" ] || ! dpkg -S "$(readlink -f "$loaded")" | grep -q '^libzarn-exchange'; then
    fail "$1 loads '$loaded', not the packaged library"
  fi
}
if ! { cmake -S "$source_dir/tests/installed_package" -B "$work/cmake" -G Ninja \
  -DEXAMPLE="$work/example.cpp" && cmake --build "$work/cmake"; } >"$work/cmake.log" 2>&1; then
  cat "$work/cmake.log" >&2
  fail "an outside CMake project with find_package(zarn_exchange)"
fi
uses_packaged_library "$work/cmake/consumer"
# shellcheck disable=SC2046 # pkg-config's flags are words
g++ "$work/example.cpp" $(pkg-config --cflags --libs zarn_exchange) -o "$work/consumer_pc" \
  || fail "a build with pkg-config --cflags --libs zarn_exchange"
uses_packaged_library "$work/consumer_pc"
check "find_package and pkg-config build the README's example, which loads the packaged library"

# The Python module, imported from elsewhere than the source tree.
version=$(cd / && python3 -c 'import zarn_exchange; print(zarn_exchange.__version__)') \
  || fail "python3 -c 'import zarn_exchange'"
check "python3 imports zarn_exchange $version"

page=/usr/share/zarn-exchange/zarn-exchange-explorer.html
grep -qi '<html' "$page" || fail "no explorer page at $page"
check "the explorer page is $page"

# The documentation site: its pages, and the references made from the build.
site=/usr/share/doc/zarn-exchange/html
for page in index.html python-api.html cpp/index.html cli/zarn-exchange.1.html schemas/plan.schema.json; do
  [ -s "$site/$page" ] || fail "no $page in the documentation site $site"
done
check "the documentation site is $site/index.html"

DEBIAN_FRONTEND=noninteractive apt-get purge -y -q --autoremove "${packages[@]}" >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log" >&2; fail "apt-get purge of ${packages[*]}"; }
for package in "${packages[@]}"; do
  if dpkg-query --show --showformat='${db:Status-Status}' "$package" 2>/dev/null | grep -qv '^not-installed$'; then
    fail "$package is still known to dpkg after its purge"
  fi
done
paths >"$work/after"
if ! cmp -s "$work/before" "$work/after"; then
  echo "left behind (>) or taken away (<) by installing and purging ${packages[*]}:" >&2
  diff "$work/before" "$work/after" | grep '^[<>]' | head -40 >&2
  fail "the purge did not leave the machine as it was"
fi
check "purged: nothing of theirs is left"
