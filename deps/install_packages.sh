#!/usr/bin/env bash
# Installs the Debian packages a make target needs, those that are missing:
# a package counts as there when it is installed or provided by an installed
# package (nodejs from another archive provides npm, say). As root it runs
# apt-get; anyone else is told what is missing and how to install it.
#
# apt's locks are waited for, up to ZARN_APT_LOCK_SECONDS (default 600), and
# the wait is said: another apt-get or dpkg (unattended upgrades on a new
# machine, a second make in another terminal) is no reason to fail.
# `apt-get install` waits by itself (DPkg::Lock::Timeout); `apt-get update`
# takes the package lists' lock, which that option does not cover, so it is
# tried again while the lock is held.
#
# Usage: deps/install_packages.sh PACKAGE...
set -euo pipefail

lock_seconds=${ZARN_APT_LOCK_SECONDS:-600}
case $lock_seconds in
  '' | *[!0-9]*)
    echo "ZARN_APT_LOCK_SECONDS must be a number of seconds, not '$lock_seconds'" >&2
    exit 2 ;;
esac

command -v dpkg-query >/dev/null 2>&1 || exit 0   # not Debian: the build says what it lacks

# Installed packages and what they provide, one name a line.
present=$(dpkg-query -W -f='${db:Status-Abbrev}|${Package}|${Provides}\n' 2>/dev/null |
  awk -F'|' '$1 ~ /^ii/ {
      print $2
      n = split($3, provided, ",")
      for (i = 1; i <= n; i++) { sub(/^ +/, "", provided[i]); sub(/ .*/, "", provided[i]); print provided[i] }
    }')
missing=()
for package in "$@"; do
  grep -qxF "$package" <<<"$present" || missing+=("$package")
done
[ ${#missing[@]} -gt 0 ] || exit 0

if [ "$(id -u)" != 0 ]; then
  echo "missing Debian packages: ${missing[*]}" >&2
  echo "install them as root (apt-get install ${missing[*]}), or run this make command as root" >&2
  exit 1
fi

echo "installing: ${missing[*]}" >&2
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
deadline=$((SECONDS + lock_seconds))
said=no
until apt-get update 2>"$errors" >&2; do
  if ! grep -q 'Could not get lock' "$errors" || [ "$SECONDS" -ge "$deadline" ]; then
    cat "$errors" >&2
    [ "$SECONDS" -lt "$deadline" ] \
      || echo "gave up after waiting $lock_seconds s for apt's package lists (ZARN_APT_LOCK_SECONDS)" >&2
    exit 1
  fi
  if [ "$said" = no ]; then
    echo "waiting up to $lock_seconds s for apt's package lists: $(grep -m1 'Could not get lock' "$errors")" >&2
    said=yes
  fi
  sleep 3
done
cat "$errors" >&2
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
  -o DPkg::Lock::Timeout="$lock_seconds" "${missing[@]}" >&2
