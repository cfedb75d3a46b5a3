#!/usr/bin/env bash
# The machine a benchmark ran on, as bench/run.sh and bench/compare.sh print
# it: cores, CPU, memory, kernel and compiler, and the load at that moment.
set -euo pipefail

echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')," \
     "$(free -g | awk '/^Mem:/ {print $2}') GiB; $(uname -sr); $(g++ --version | head -1)"
echo "load average ${1:-now}: $(cut -d' ' -f1-3 /proc/loadavg)"
