#!/usr/bin/env bash
# The machine a benchmark ran on, as bench/run.sh and bench/compare.sh print
# it: cores, CPU (its family and model, which a virtual machine's name may
# hide, and whether it has AVX2, which picks the bulk kernel), memory, kernel
# and compiler, and the load at that moment.
set -euo pipefail

cpu_field() { grep -m1 "^$1[[:space:]]*:" /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'; }
avx2=$(grep -qw avx2 /proc/cpuinfo && echo "AVX2" || echo "no AVX2")
echo "$(nproc) cores, $(cpu_field 'model name') (family $(cpu_field 'cpu family')," \
     "model $(cpu_field model), $avx2)," \
     "$(free -g | awk '/^Mem:/ {print $2}') GiB; $(uname -sr); $(g++ --version | head -1)"
echo "load average ${1:-now}: $(cut -d' ' -f1-3 /proc/loadavg)"
