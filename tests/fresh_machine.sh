#!/usr/bin/env bash
# make test-fresh: the documented commands, each on a bare Debian 12 of its
# own, as a new user's machine is before anything is installed. The root is
# made once with mmdebstrap and kept as a pristine tarball; each step unpacks
# it afresh, so that no step gets a package another step installed. The
# committed HEAD is cloned into the root's /root (a home other users cannot
# enter) and the step runs there as root, with a clean environment.
#
# Every mount is made inside a mount and PID namespace of the step's own
# (unshare), so they all go, with every process in the root, however the
# step ends: a failure, a signal, or this script being killed outright.
#
# Usage: tests/fresh_machine.sh BUILD_DIR [STEP...]
#        tests/fresh_machine.sh --default-steps   (prints them, for make help)
#   STEP: a make command, one of all_steps below (the default, in that order)
#   or of other_steps. `make run` must print the report byte for byte,
#   the tool that `make install` installed must plan, the site that `make
#   docs` built must then be installed by `make install`, and the packages
#   that `make package` made must install, work and purge
#   (tests/installed_debs.sh).
# Downloaded packages are kept in BUILD_DIR/apt-archives between steps and
# runs (downloads only: every root starts with none installed). Several runs
# at once need a BUILD_DIR each, as apt locks its archives.
set -euo pipefail

# ---- inside the namespace: one step in one root ----

# Mounts what a machine has, then runs the step's commands in the root.
# Called as: fresh_machine.sh --in-namespace ROOT ARCHIVES STEP
in_namespace() {
  local root=$1 archives=$2 step=$3
  mount -t proc proc "$root/proc"
  mount -t sysfs -o ro sysfs "$root/sys"
  mount -t tmpfs -o mode=0755,nosuid tmpfs "$root/dev"
  local node
  for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
    IFS=: read -r name major minor <<<"$node"
    mknod -m 0666 "$root/dev/$name" c "$major" "$minor"
  done
  mkdir -p "$root/dev/pts" "$root/dev/shm"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
  ln -s pts/ptmx "$root/dev/ptmx"
  ln -s /proc/self/fd "$root/dev/fd"
  ln -s /proc/self/fd/0 "$root/dev/stdin"
  ln -s /proc/self/fd/1 "$root/dev/stdout"
  ln -s /proc/self/fd/2 "$root/dev/stderr"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/tmp"
  mount --bind "$archives" "$root/var/cache/apt/archives"
  # The network as this machine reaches it: its name servers, and the
  # certificate authorities it adds to Debian's (a proxy's, say).
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
    cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
    chroot "$root" update-ca-certificates >/dev/null
  fi

  local commands
  case $step in
    run)
      commands='make run >/root/out/report.txt' ;;
    install)
      commands='make install PREFIX=/opt/zarn && /opt/zarn/bin/zarn-exchange plan 0 1 53 >/root/out/plan.txt
                test -s /opt/zarn/share/zarn-exchange/zarn-exchange-explorer.html' ;;
    docs)
      commands='make docs && make install PREFIX=/opt/zarn INSTALL_EXPLORER=no
                test -s /opt/zarn/share/doc/zarn-exchange/html/index.html' ;;
    explorer)
      commands='make explorer && test -s build/explorer/zarn-exchange-explorer.html' ;;
    package)  # and each package installed, used and purged
      commands='make package && tests/installed_debs.sh build/package/debs' ;;
    test-fresh)  # itself, a root in the root: its shortest step is proof enough
      commands='make test-fresh FRESH_STEPS=run' ;;
    *)
      commands="make $step" ;;
  esac
  # The one setting kept from outside: how many jobs a build may run, on a
  # machine that others share.
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${CMAKE_BUILD_PARALLEL_LEVEL:+"CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL"} \
    /bin/bash -euo pipefail -c "cd /root/zarn-exchange && $commands"
}

if [ "${1:-}" = --in-namespace ]; then
  shift
  in_namespace "$@"
  exit
fi

all_steps=(run install docs explorer test-explorer test package)
# The documented commands that are proved by hand, being long or CI's own.
other_steps=(test-slow test-sanitize test-clang lint fuzz-smoke bench test-fresh)

if [ "${1:-}" = --default-steps ]; then
  echo "${all_steps[*]}"
  exit
fi

usage() {
  echo "usage: $0 BUILD_DIR [STEP...]; the steps: ${all_steps[*]} (the default), ${other_steps[*]}" >&2
  exit 2
}

[ $# -ge 1 ] || usage
build=$(realpath -m "$1")
shift
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=("${all_steps[@]}")
for step in "${steps[@]}"; do
  case " ${all_steps[*]} ${other_steps[*]} " in
    *" $step "*) ;;
    *) echo "$0: no step '$step'" >&2; usage ;;
  esac
done

source_dir=$(cd "$(dirname "$0")/.." && pwd)
pristine="$build/bookworm.tar"
archives="$build/apt-archives"
logs="$build/logs"
suite=bookworm

log() { echo "test-fresh: $*" >&2; }

# ---- outside: the pristine root, the clone, the checks ----

commit=$(git -C "$source_dir" rev-parse HEAD)
if [ -n "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ]; then
  log "uncommitted changes are not checked: the root gets commit ${commit:0:12}"
fi

# The step's mounts must not spread to this namespace. Where / is no mount
# point (in a chroot, as when this check runs inside its own root), its
# propagation cannot be changed; that is safe to leave when no mount here is
# shared, since then none made in a copy of them can spread.
propagation=private
if ! unshare --mount --propagation private true 2>/dev/null; then
  if grep -q ' shared:' /proc/self/mountinfo; then
    log "cannot keep the steps' mounts to themselves: / is no mount point here and some mounts are shared"
    exit 1
  fi
  propagation=unchanged
fi

mkdir -p "$build" "$archives/partial" "$logs"
# A root left by a run that was killed outright, where no process runs now.
for stale in "$build"/root.*; do
  [ -d "$stale" ] || continue
  if ! find /proc -maxdepth 2 -name root -lname "$stale*" 2>/dev/null | grep -q .; then
    rm -rf --one-file-system "$stale"
  fi
done
if [ ! -s "$pristine" ]; then
  log "making a bare Debian 12 root with mmdebstrap ($pristine) ..."
  started=$SECONDS
  mmdebstrap --quiet --variant=minbase --include=ca-certificates,git,make \
    --format=tar "$suite" "$pristine.part" >"$logs/mmdebstrap.log" 2>&1 \
    || { cat "$logs/mmdebstrap.log" >&2; log "mmdebstrap failed"; exit 1; }
  mv "$pristine.part" "$pristine"
  log "bare root made in $((SECONDS - started)) s"
fi

# What the report prints, as the transcript holds it.
expected_report() {
  jq -j 'select(.case == ["mixed_timing"]) | .stdout' "$source_dir/tests/transcript/expected.jsonl"
}

root=
cleanup() {
  if [ -n "$root" ] && [ -d "$root" ]; then rm -rf --one-file-system "$root"; fi
  root=
}
step_pid=
stop() {
  [ -z "$step_pid" ] || kill "$step_pid" 2>/dev/null || true
  [ -z "$step_pid" ] || wait "$step_pid" 2>/dev/null || true
  exit "$1"
}
trap cleanup EXIT
trap 'stop 130' INT
trap 'stop 143' TERM

failed=()
summary=()
for step in "${steps[@]}"; do
  cleanup
  root=$(mktemp -d "$build/root.XXXXXX")
  chmod 0755 "$root"
  tar -xf "$pristine" -C "$root"
  git clone --quiet --no-hardlinks "$source_dir" "$root/root/zarn-exchange"
  git -C "$root/root/zarn-exchange" checkout --quiet --detach "$commit"
  mkdir -p "$root/root/out"
  chmod 0700 "$root/root"

  log "make $step ..."
  started=$SECONDS
  status=0
  # In the background, so that a signal to this script is handled at once;
  # and ended with this script, were it killed outright.
  setpriv --pdeathsig KILL unshare --mount --propagation "$propagation" --pid --fork --kill-child \
    "$0" --in-namespace "$root" "$archives" "$step" >"$logs/$step.log" 2>&1 &
  step_pid=$!
  wait "$step_pid" || status=$?
  step_pid=
  if [ "$status" -eq 0 ]; then
    case $step in
      run)
        cmp -s <(expected_report) "$root/root/out/report.txt" || {
          echo "the report differs from tests/transcript/expected.jsonl:" >>"$logs/$step.log"
          diff <(expected_report) "$root/root/out/report.txt" | head -20 >>"$logs/$step.log" || true
          status=1
        } ;;
      install)
        [ "$(head -1 "$root/root/out/plan.txt")" = "$(expected_report | head -1)" ] || {
          echo "the installed tool's plan 0 1 53 is not the report's first line" >>"$logs/$step.log"
          status=1
        } ;;
    esac
  fi
  took=$((SECONDS - started))
  if [ "$status" -eq 0 ]; then
    summary+=("make $step: passed in $took s")
  else
    summary+=("make $step: FAILED (status $status) in $took s; log: $logs/$step.log")
    failed+=("$step")
    tail -40 "$logs/$step.log" >&2
  fi
  log "${summary[-1]}"
done

log "on a bare Debian 12 ($suite), commit ${commit:0:12}:"
for line in "${summary[@]}"; do log "  $line"; done
[ ${#failed[@]} -eq 0 ]
