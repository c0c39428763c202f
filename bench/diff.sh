#!/usr/bin/env bash
# vorn-mesh diff on two 64 MiB shape files (a large dump and the same file
# with edited vertices): time and peak memory of each build given, to compare
# one build with another on the same inputs.
#
#   bash bench/diff.sh DIR [DIR2 ...]
#
# Each DIR holds vorn, vorn-mesh and vorn_benchgen (a Release build tree);
# the inputs are made with the first. Each build runs RUNS times (default 5),
# taking turns, pinned to one processor (BENCH_CPU, default the last one this
# shell may use); the table shows the run of least processor time (user and
# system), its elapsed time and its peak memory.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: bash bench/diff.sh DIR [DIR2 ...]" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "bench/diff.sh needs GNU time as /usr/bin/time" >&2; exit 1; }
runs=${RUNS:-5}
mib=${MIB:-64}
cpu=${BENCH_CPU:-$(taskset -pc $$ 2>/dev/null | sed 's/.*[,: -]//')}
dirs=()
for d in "$@"; do dirs+=("$(cd "$d" && pwd)"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

first=${dirs[0]}
"$first/vorn_benchgen" dump old.sh "$mib"
cp old.sh new.sh
"$first/vorn" e new.sh >/dev/null
"$first/vorn_benchgen" edit tmp_new.sh
"$first/vorn" b new.sh >/dev/null
rm -rf tmp_new.sh

declare -A best wall mem
for ((r = 0; r < runs; r++)); do
  for d in "${dirs[@]}"; do
    /usr/bin/time -f "%e %U %S %M" -o t.txt taskset -c "$cpu" "$d/vorn-mesh" diff old.sh new.sh >/dev/null
    read -r secs user sys kib < t.txt
    cpu_secs=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
    if [ -z "${best[$d]:-}" ] || awk -v a="$cpu_secs" -v b="${best[$d]}" 'BEGIN { exit !(a < b) }'; then
      best[$d]=$cpu_secs
      wall[$d]=$secs
      mem[$d]=$kib
    fi
  done
done
printf '%-40s %14s %10s %10s\n' "vorn-mesh diff, two $mib MiB files" "processor s" "elapsed s" "peak MiB"
for d in "${dirs[@]}"; do
  printf '%-40s %14s %10s %10s\n' "$d" "${best[$d]}" "${wall[$d]}" "$((mem[$d] / 1024))"
done
