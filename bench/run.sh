#!/usr/bin/env bash
# The benchmark: builds vorn in Release, generates the inputs, times vorn beside
# the standard tools on the same inputs and prints one table, which a full run
# also writes to doc/performance-table.md (the README links it).
#
#   bash bench/run.sh           full sizes (64 MiB dump, 50 blocks of 65535 vertices)
#   bash bench/run.sh --quick   small sizes, for CI: checks that it runs, not how fast
#                               (the vex case keeps its one size: the largest block);
#                               its table goes to the build directory
#
# Each command runs once as a warm-up, then RUNS times (default 21, quick 3),
# taking turns with the command it is compared with, all pinned to one
# processor (BENCH_CPU, default the last one) so that both see the same core;
# the table shows the medians, and the ratio is the median of the ratios of
# the pairs. Console output goes to /dev/null. Timings are noisy: compare the
# ratios of one run, not absolute times across runs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

quick=0
[ "${1:-}" = "--quick" ] && quick=1
# Peak memory is measured with GNU time (doc/building.md names its package).
[ -x /usr/bin/time ] || { echo "bench/run.sh needs GNU time as /usr/bin/time (Debian, Ubuntu: sudo apt-get install time)"; exit 1; }
build=${BENCH_BUILD:-$root/build-bench}
data=$build/data
jobs=${VORN_CI_JOBS:-$(nproc)}
cores=$(nproc)
# The last processor this shell may run on.
cpu=${BENCH_CPU:-$(taskset -pc $$ 2>/dev/null | sed 's/.*[,: -]//')}

if [ $quick = 1 ]; then
  runs=${RUNS:-3}; dump_mib=4; adv_mib=2; scale_mib="1 2 4"; blocks=4
  empty_blocks=8000; records=100000; hostile_kib=32
  table_file=$build/performance-table.md
else
  runs=${RUNS:-21}; dump_mib=64; adv_mib=16; scale_mib="4 16 64"; blocks=50
  empty_blocks=80000; records=1000000; hostile_kib=256
  table_file=$root/doc/performance-table.md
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
cp blocks.sh blocks-extracted.sh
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
# of them see the same state of the machine. Prints the medians in order, then
# the median over the rounds of the first command's time over the second's.
medians() {
  local f i t0 t1 results=()
  for f in "$@"; do "$f" >/dev/null; done
  for ((i = 0; i < runs; i++)); do
    for f in "$@"; do
      t0=$EPOCHREALTIME
      "$f" >/dev/null
      t1=$EPOCHREALTIME
      results+=("$i $f $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')")
    done
  done
  for f in "$@"; do
    printf '%s\n' "${results[@]}" | awk -v f="$f" '$2 == f { print $3 }' | sort -g |
      awk '{ v[NR] = $1 } END { printf "%s ", v[int((NR + 1) / 2)] }'
  done
  if [ $# -ge 2 ]; then
    printf '%s\n' "${results[@]}" | awk -v a="$1" -v b="$2" '
      $2 == a { ta[$1] = $3 } $2 == b { tb[$1] = $3 }
      END { for (i in ta) if (tb[i] > 0) print ta[i] / tb[i] }' | sort -g |
      awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] }'
  fi
  echo
}

# Peak resident memory of one run, in KiB.
peak() {
  /usr/bin/time -f %M -o "$data/rss.txt" "$@" >/dev/null
  tail -n 1 "$data/rss.txt"
}

rows=()
md_rows=()
# case, vorn figure, peer name, peer figure, ratio, target, verdict, vorn RSS
row() {
  rows+=("$(printf '%-30s %10s  %-30s %10s %7s  %-7s %-4s %8s' "$@")")
  md_rows+=("$(printf '| %s | %s | %s | %s | %s | %s | %s | %s |' "$@")")
}
# ratio a/b with three decimals, and whether it holds the limit
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }
holds() { awk -v r="$1" -v l="$2" 'BEGIN { print (r <= l ? "ok" : "MISS") }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# bytes per second in GB/s or MB/s
gbps() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.2f", (t > 0 ? n / t / 1e9 : 0) }'; }
mbps() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.0f", (t > 0 ? n / t / 1e6 : 0) }'; }

# The timed commands run on one processor, the same for every pair.
if ! taskset -pc "$cpu" $$ >/dev/null 2>&1; then
  echo "(processor $cpu not available: the commands are not pinned)"
  cpu="none"
fi

echo "== timing ($runs rounds after a warm-up, medians)"
# 1. Dump throughput, on the disk's file system and on tmpfs (when there is
#    one), against basenc writing the base16 text of the same file, and the
#    rate of the dump's text against reading the file (cat: the floor).
d=dump$dump_mib.sh
in_bytes=$(stat -c %s "$d")
out_bytes=$("$vorn" e "$d" | wc -c)
shm=""
if [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(stat -f -c %T /dev/shm)" = tmpfs ]; then
  shm=$(mktemp -d /dev/shm/vorn-bench.XXXXXX)
  trap 'rm -rf "$shm"' EXIT
  cp "$d" "$shm/$d"
fi
vorn_dump() { "$vorn" e "$dump_file"; }
basenc_dump() { basenc --base16 "$dump_file"; }
cat_dump() { cat "$dump_file"; }
xxd_dump() { xxd -p "$dump_file"; }
rss=$(peak "$vorn" e "$d")
for where in disk tmpfs; do
  if [ $where = disk ]; then
    dump_file=$d
    fs=$(stat -f -c %T "$data")
  else
    [ -n "$shm" ] || { row "1 dump $dump_mib MiB, tmpfs" "-" "basenc --base16 (no tmpfs)" "-" "-" "<=1.0" "-" "-"; continue; }
    dump_file=$shm/$d
    fs=tmpfs
  fi
  read -r t_vorn t_basenc r < <(medians vorn_dump basenc_dump)
  row "1 dump $dump_mib MiB, $fs" "$t_vorn" "basenc --base16" "$t_basenc" "$r" "<=1.0" "$(holds "$r" 1.0)" "$(mib "$rss")"
  read -r t_vorn2 t_cat r < <(medians vorn_dump cat_dump)
  row "1 dump text GB/s, $fs" "$(gbps "$out_bytes" "$t_vorn2")" "cat FILE >/dev/null, GB/s" \
    "$(gbps "$in_bytes" "$t_cat")" "$r" "-" "-" "$(mib "$rss")"
done
dump_file=$d
if command -v xxd >/dev/null; then
  read -r t_vorn2 t_xxd r < <(medians vorn_dump xxd_dump)
  row "1 dump $dump_mib MiB" "$t_vorn2" "xxd -p" "$t_xxd" "$r" "<=0.2" "$(holds "$r" 0.2)" "$(mib "$rss")"
else
  row "1 dump $dump_mib MiB" "$t_vorn" "xxd -p (not installed)" "-" "-" "<=0.2" "-" "$(mib "$rss")"
fi

# 2. Adversarial discovery against random bytes of the same size.
vorn_adv() { "$vorn" e "adversarial$adv_mib.sh"; }
vorn_rnd() { "$vorn" e "random$adv_mib.sh"; }
read -r t_adv t_rnd r < <(medians vorn_adv vorn_rnd)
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
read -r t_b t_dec r < <(medians vorn_build basenc_decode)
rss_b=$(mib "$(peak "$vorn" b blocks.sh)")
row "4 rebuild ${blocks}x65535" "$t_b" "basenc --base16 -d" "$t_dec" "$r" "<=1.0" "$(holds "$r" 1.0)" "$rss_b"
row "4 rebuild VEX text MB/s" "$(mbps "$vex_bytes" "$t_b")" "basenc --base16 -d, MB/s" "$(mbps "$vex_bytes" "$t_dec")" \
  "$r" "-" "-" "$rss_b"
# The same rebuild of the image as extracted, which the edits change: it also
# finds the blocks of the image as loaded and of the new one, for the headers
# an edit makes or unmakes. Against the rebuild of an image the edits leave as
# it is (the one above), each after a copy of its image into place.
cp blocks.sh blocks-rebuilt.sh
first_build() { cp blocks-extracted.sh blocks.sh && "$vorn" b blocks.sh; }
again_build() { cp blocks-rebuilt.sh blocks.sh && "$vorn" b blocks.sh; }
read -r t_first t_again r < <(medians first_build again_build)
cp blocks-extracted.sh blocks.sh
row "4 rebuild, blocks compared" "$t_first" "rebuild, image unchanged" "$t_again" "$r" "<=1.25" "$(holds "$r" 1.25)" \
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
read -r t_re t_in r_re < <(medians vex_reordered vex_in_order)
rss=$(peak "$mesh" vex grid.sh grid-reordered.obj)
r=$(ratio "$t_re" 1)
row "6 vex 65535 reordered" "$t_re" "one second" "1" "$r" "<=0.5" "$(holds "$r" 0.5)" "$(mib "$rss")"
r=$r_re
row "6 vex 65535 reordered" "$t_re" "vex of the file in order" "$t_in" "$r" "<=1.5" "$(holds "$r" 1.5)" "$(mib "$rss")"

# 9 (run here, listed last). vex on one polygon of n and of 10 n entries,
#    renumbered: the time per entry stays (the matcher is linear in the
#    length of a polygon). Each run rewrites the VEX file with the same text.
vex_long1() { "$mesh" vex long1.sh long1.sh.obj; }
vex_long10() { "$mesh" vex long10.sh long10.sh.obj; }
read -r t_l1 t_l10 _ < <(medians vex_long1 vex_long10)
per1=$(awk -v t="$t_l1" -v n="$long_n" 'BEGIN { printf "%.9f", t / n }')
per10=$(awk -v t="$t_l10" -v n="$long_10n" 'BEGIN { printf "%.9f", t / n }')
r=$(ratio "$per10" "$per1")
long_row=("9 vex polygon ${long_10n} (s/entry)" "$per10" "s/entry at ${long_n}" "$per1" "$r" "<=1.25" \
  "$(holds "$r" 1.25)" "$(mib "$(peak "$mesh" vex long10.sh long10.sh.obj)")")

# 7. Time linear in the blocks before a record: the records after many empty
#    blocks against the same bytes with the records in block 0. Each run
#    writes three work files per block and prints 500 slot lines per block,
#    so one round after the warm-up.
vorn_late() { "$vorn" e late.sh; }
vorn_early() { "$vorn" e early.sh; }
saved_runs=$runs
runs=1
read -r t_late t_early r < <(medians vorn_late vorn_early)
runs=$saved_runs
row "7 records after ${empty_blocks}" "$t_late" "the same in block 0" "$t_early" "$r" "<=1.25" "$(holds "$r" 1.25)" \
  "$(mib "$(peak "$vorn" e late.sh)")"

# 8. Memory on hostile records: the work files are about 1300 times the input
#    (written as streams), the memory stays near the input's.
rss_h=$(peak "$vorn" e hostile.sh)
r=$(ratio "$rss_h" $((64 * 1024)))
row "8 memory FC 44 ${hostile_kib} KiB" "$(mib "$rss_h")" "64 MiB" "64.0" "$r" "<=1" "$(holds "$r" 1)" "$(mib "$rss_h")"
rm -rf tmp_late.sh tmp_early.sh tmp_hostile.sh
row "${long_row[@]}"

machine="$cores cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || echo unknown)"
inputs="dump $dump_mib MiB, VEX text $((vex_bytes / 1024)) KiB, $records records after $empty_blocks blocks, hostile $hostile_kib KiB"
echo
echo "machine: $machine, load $(cut -d ' ' -f 1-3 /proc/loadavg); timed on processor $cpu"
echo "inputs: $inputs; times in seconds, RSS in MiB"
[ $quick = 1 ] && echo "quick sizes: the targets are those of the full run and are not judged here"
echo
printf '%-30s %10s  %-30s %10s %7s  %-7s %-4s %8s\n' case vorn peer peer ratio target ok "vorn RSS"
printf '%s\n' "${rows[@]}"

# The Blender section that bench/blender.sh writes stays as it is.
blender_section=$(sed -n '/^<!-- Written by bench\/blender.sh/,$p' "$table_file" 2>/dev/null || true)
{
  echo "<!-- Written by bench/run.sh; run it again to renew. -->"
  echo "Last run of \`bash bench/run.sh$([ $quick = 1 ] && echo ' --quick')\` on $(date -u +%Y-%m-%d):" \
    "$machine, under a load of $(cut -d ' ' -f 1 /proc/loadavg), the timed commands pinned to one processor;" \
    "$runs rounds after a warm-up, medians; the ratio is the median of the ratios of the pairs." \
    "Inputs: $inputs. Times in seconds, RSS in MiB."
  echo
  echo "| case | vorn | peer | peer | ratio | target | ok | vorn RSS |"
  echo "|---|--:|---|--:|--:|---|---|--:|"
  printf '%s\n' "${md_rows[@]}"
  [ -z "$blender_section" ] || printf '\n%s\n' "$blender_section"
} >"$table_file"
echo
echo "table written to $table_file"
