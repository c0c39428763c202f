#!/usr/bin/env bash
# The benchmark: builds vorn in Release, generates the inputs, times vorn beside
# the standard tools on the same inputs and prints one table.
#
#   bash bench/run.sh           full sizes (64 MiB dump, 50 blocks of 65535 vertices)
#   bash bench/run.sh --quick   small sizes, for CI: checks that it runs, not how fast
#                               (the vex case keeps its one size: the largest block)
#
# Each command runs once as a warm-up, then RUNS times (default 9, quick 3),
# taking turns with the command it is compared with; the table shows medians.
# Console output goes to /dev/null. Timings are noisy: compare the ratios of
# one run, not absolute times across runs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

quick=0
[ "${1:-}" = "--quick" ] && quick=1
build=${BENCH_BUILD:-$root/build-bench}
data=$build/data
jobs=${VORN_CI_JOBS:-$(nproc)}

if [ $quick = 1 ]; then
  runs=${RUNS:-3}; dump_mib=4; adv_mib=2; scale_mib="1 2 4"; blocks=4
  empty_blocks=8000; records=100000; hostile_kib=32
else
  runs=${RUNS:-9}; dump_mib=64; adv_mib=16; scale_mib="4 16 64"; blocks=50
  empty_blocks=80000; records=1000000; hostile_kib=256
fi

echo "== building vorn (Release) in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target vorn vorn-mesh vorn_benchgen >/dev/null
vorn=$build/vorn
mesh=$build/vorn-mesh
gen=$build/vorn_benchgen

echo "== generating inputs in $data"
rm -rf "$data"
mkdir -p "$data"
cd "$data"
for m in $scale_mib $dump_mib; do
  [ -f "dump$m.sh" ] || "$gen" dump "dump$m.sh" "$m"
done
"$gen" random "random$adv_mib.sh" "$adv_mib"
"$gen" adversarial "adversarial$adv_mib.sh" "$adv_mib"
"$gen" blocks blocks.sh "$blocks"
"$vorn" e blocks.sh >/dev/null
"$gen" edit tmp_blocks.sh
vex_bytes=$(cat tmp_blocks.sh/VEX_* | wc -c)
"$gen" base16 base16.txt "$vex_bytes"
"$gen" late late.sh "$empty_blocks" "$records"
"$gen" early early.sh "$empty_blocks" "$records"
"$gen" hostile hostile.sh "$hostile_kib"
# The largest block as the 3D tools that reorder write it back.
"$gen" grid grid.sh 0
"$vorn" e grid.sh >/dev/null
"$mesh" obj grid.sh >/dev/null
"$gen" firstuse grid.sh.obj grid-reordered.obj
# One polygon of all its block's vertices, renumbered, at two lengths.
long_n=9601
long_10n=96001
"$gen" longpoly long1.sh "$long_n"
"$gen" longpoly long10.sh "$long_10n"

# Median wall times in seconds of the named commands (shell functions), one
# warm-up each, then RUNS rounds in which each runs once in turn, so that all
# of them see the same state of the machine. Prints the medians in order.
medians() {
  local f i t0 t1 results=()
  for f in "$@"; do "$f" >/dev/null; done
  for ((i = 0; i < runs; i++)); do
    for f in "$@"; do
      t0=$EPOCHREALTIME
      "$f" >/dev/null
      t1=$EPOCHREALTIME
      results+=("$f $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')")
    done
  done
  for f in "$@"; do
    printf '%s\n' "${results[@]}" | awk -v f="$f" '$1 == f { print $2 }' | sort -g |
      awk '{ v[NR] = $1 } END { printf "%s ", v[int((NR + 1) / 2)] }'
  done
  echo
}

# Peak resident memory of one run, in KiB.
peak() {
  /usr/bin/time -f %M -o "$data/rss.txt" "$@" >/dev/null
  tail -n 1 "$data/rss.txt"
}

rows=()
# case, vorn figure, peer name, peer figure, ratio, target, verdict, vorn RSS
row() {
  rows+=("$(printf '%-24s %10s  %-24s %10s %7s  %-7s %-4s %8s' "$@")")
}
# ratio a/b with three decimals, and whether it holds the limit
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }
holds() { awk -v r="$1" -v l="$2" 'BEGIN { print (r <= l ? "ok" : "MISS") }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

echo "== timing ($runs rounds after a warm-up, medians)"
# 1. Dump throughput.
d=dump$dump_mib.sh
vorn_dump() { "$vorn" e "$d"; }
basenc_dump() { basenc --base16 "$d"; }
xxd_dump() { xxd -p "$d"; }
read -r t_vorn t_basenc < <(medians vorn_dump basenc_dump)
rss=$(peak "$vorn" e "$d")
r=$(ratio "$t_vorn" "$t_basenc")
row "1 dump $dump_mib MiB" "$t_vorn" "basenc --base16" "$t_basenc" "$r" "<=1.5" "$(holds "$r" 1.5)" "$(mib "$rss")"
if command -v xxd >/dev/null; then
  read -r t_vorn2 t_xxd < <(medians vorn_dump xxd_dump)
  r=$(ratio "$t_vorn2" "$t_xxd")
  row "1 dump $dump_mib MiB" "$t_vorn2" "xxd -p" "$t_xxd" "$r" "<=0.2" "$(holds "$r" 0.2)" "$(mib "$rss")"
else
  row "1 dump $dump_mib MiB" "$t_vorn" "xxd -p (not installed)" "-" "-" "<=0.2" "-" "$(mib "$rss")"
fi

# 2. Adversarial discovery against random bytes of the same size.
vorn_adv() { "$vorn" e "adversarial$adv_mib.sh"; }
vorn_rnd() { "$vorn" e "random$adv_mib.sh"; }
read -r t_adv t_rnd < <(medians vorn_adv vorn_rnd)
r=$(ratio "$t_adv" "$t_rnd")
row "2 adversarial $adv_mib MiB" "$t_adv" "vorn e random $adv_mib MiB" "$t_rnd" "$r" "<=2" "$(holds "$r" 2)" \
  "$(mib "$(peak "$vorn" e "adversarial$adv_mib.sh")")"

# 3. Scaling: seconds per MiB against the smallest per-MiB time of the sizes.
sizes=($scale_mib)
vorn_s0() { "$vorn" e "dump${sizes[0]}.sh"; }
vorn_s1() { "$vorn" e "dump${sizes[1]}.sh"; }
vorn_s2() { "$vorn" e "dump${sizes[2]}.sh"; }
read -r -a t_scale < <(medians vorn_s0 vorn_s1 vorn_s2)
declare -A per
for i in 0 1 2; do
  per[${sizes[$i]}]=$(awk -v t="${t_scale[$i]}" -v m="${sizes[$i]}" 'BEGIN { printf "%.6f", t / m }')
done
best=$(printf '%s\n' "${per[@]}" | sort -g | head -n 1)
worst=$(printf '%s\n' "${per[@]}" | sort -g | tail -n 1)
for m in $scale_mib; do
  r=$(ratio "${per[$m]}" "$best")
  row "3 scaling $m MiB (s/MiB)" "${per[$m]}" "fastest s/MiB of sizes" "$best" "$r" "<=1.25" \
    "$(holds "$(ratio "$worst" "$best")" 1.25)" "$(mib "$(peak "$vorn" e "dump$m.sh")")"
done

# 4. Rebuild of every block from edited VEX files against decoding base16 text
#    of the same size. The edits are the same on every run, so each run
#    writes the same shape file.
vorn_build() { "$vorn" b blocks.sh; }
basenc_decode() { basenc --base16 -d base16.txt; }
read -r t_b t_dec < <(medians vorn_build basenc_decode)
r=$(ratio "$t_b" "$t_dec")
row "4 rebuild ${blocks}x65535" "$t_b" "basenc --base16 -d" "$t_dec" "$r" "<=1.5" "$(holds "$r" 1.5)" \
  "$(mib "$(peak "$vorn" b blocks.sh)")"

# 5. Memory of the dump: peak RSS against 1.25 x file size + 32 MiB.
size_kib=$(( $(stat -c %s "$d") / 1024 ))
limit=$(awk -v s="$size_kib" 'BEGIN { printf "%d", 1.25 * s + 32 * 1024 }')
r=$(ratio "$rss" "$limit")
row "5 memory $dump_mib MiB (MiB)" "$(mib "$rss")" "1.25 x size + 32 MiB" "$(mib "$limit")" "$r" "<=1" "$(holds "$r" 1)" \
  "$(mib "$rss")"

# 6. vex on the largest block with its vertices reordered: the faces give the
#    order back. Well under a second, and not far from the file in order.
vex_reordered() { "$mesh" vex grid.sh grid-reordered.obj; }
vex_in_order() { "$mesh" vex grid.sh grid.sh.obj; }
read -r t_re t_in < <(medians vex_reordered vex_in_order)
rss=$(peak "$mesh" vex grid.sh grid-reordered.obj)
r=$(ratio "$t_re" 1)
row "6 vex 65535 reordered" "$t_re" "one second" "1" "$r" "<=0.5" "$(holds "$r" 0.5)" "$(mib "$rss")"
r=$(ratio "$t_re" "$t_in")
row "6 vex 65535 reordered" "$t_re" "vex of the file in order" "$t_in" "$r" "<=1.5" "$(holds "$r" 1.5)" "$(mib "$rss")"

# 9 (run here, listed last). vex on one polygon of n and of 10 n entries,
#    renumbered: the time per entry stays (the matcher is linear in the
#    length of a polygon). Each run rewrites the VEX file with the same text.
vex_long1() { "$mesh" vex long1.sh long1.sh.obj; }
vex_long10() { "$mesh" vex long10.sh long10.sh.obj; }
read -r t_l1 t_l10 < <(medians vex_long1 vex_long10)
per1=$(awk -v t="$t_l1" -v n="$long_n" 'BEGIN { printf "%.9f", t / n }')
per10=$(awk -v t="$t_l10" -v n="$long_10n" 'BEGIN { printf "%.9f", t / n }')
r=$(ratio "$per10" "$per1")
long_row=$(printf '%-24s %10s  %-24s %10s %7s  %-7s %-4s %8s' "9 vex polygon ${long_10n} (s/entry)" "$per10" \
  "s/entry at ${long_n}" "$per1" "$r" "<=1.25" "$(holds "$r" 1.25)" "$(mib "$(peak "$mesh" vex long10.sh long10.sh.obj)")")

# 7. Time linear in the blocks before a record: the records after many empty
#    blocks against the same bytes with the records in block 0. Each run
#    writes three work files per block and prints 500 slot lines per block,
#    so one round after the warm-up.
vorn_late() { "$vorn" e late.sh; }
vorn_early() { "$vorn" e early.sh; }
saved_runs=$runs
runs=1
read -r t_late t_early < <(medians vorn_late vorn_early)
runs=$saved_runs
r=$(ratio "$t_late" "$t_early")
row "7 records after ${empty_blocks}" "$t_late" "the same in block 0" "$t_early" "$r" "<=1.25" "$(holds "$r" 1.25)" \
  "$(mib "$(peak "$vorn" e late.sh)")"

# 8. Memory on hostile records: the work files are about 1300 times the input
#    (written as streams), the memory stays near the input's.
rss_h=$(peak "$vorn" e hostile.sh)
r=$(ratio "$rss_h" $((64 * 1024)))
row "8 memory FC 44 ${hostile_kib} KiB" "$(mib "$rss_h")" "64 MiB" "64.0" "$r" "<=1" "$(holds "$r" 1)" "$(mib "$rss_h")"
rm -rf tmp_late.sh tmp_early.sh tmp_hostile.sh
rows+=("$long_row")

echo
echo "machine: $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || echo unknown)"
echo "inputs: dump $dump_mib MiB, VEX text $((vex_bytes / 1024)) KiB, $records records after $empty_blocks blocks," \
  "hostile $hostile_kib KiB; times in seconds, RSS in MiB"
[ $quick = 1 ] && echo "quick sizes: the targets are those of the full run and are not judged here"
echo
printf '%-24s %10s  %-24s %10s %7s  %-7s %-4s %8s\n' case vorn peer peer ratio target ok "vorn RSS"
printf '%s\n' "${rows[@]}"
