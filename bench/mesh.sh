#!/usr/bin/env bash
# The vorn-mesh benchmark: memory and time of view, obj, vex and diff on the
# inputs that make the most work files or the most blocks from few bytes.
#
#   bash bench/mesh.sh           full sizes
#   bash bench/mesh.sh --quick   small sizes, for CI: checks that it runs
#
# MESH_BIN=DIR takes vorn, vorn-mesh and vorn_benchgen from DIR instead of
# building them (to measure another build on the same inputs). Each command
# runs once under /usr/bin/time; the names case takes the fastest of RUNS.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

quick=0
[ "${1:-}" = "--quick" ] && quick=1
build=${BENCH_BUILD:-$root/build-bench}
data=$build/mesh-data
runs=${RUNS:-5}
if [ $quick = 1 ]; then
  hostile_kib=16; poly_kib=64; poly_big_kib=128; overlap=16; names=2000; tiny=20000; runs=${RUNS:-3}
else
  hostile_kib=256; poly_kib=1024; poly_big_kib=4096; overlap=256; names=80000; tiny=300000
fi

if [ -n "${MESH_BIN:-}" ]; then
  bin=$MESH_BIN
else
  echo "== building vorn and vorn-mesh (Release) in $build"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF >/dev/null
  cmake --build "$build" -j "${BENCH_JOBS:-4}" --target vorn vorn-mesh vorn_benchgen >/dev/null
  bin=$build
fi
vorn=$bin/vorn
mesh=$bin/vorn-mesh
gen=$bin/vorn_benchgen

echo "== generating inputs in $data"
rm -rf "$data"
mkdir -p "$data"
cd "$data"
"$gen" hostile hostile.sh "$hostile_kib"
"$gen" polygons poly.sh "$poly_kib"
"$gen" polygons polybig.sh "$poly_big_kib"
"$gen" widepolygons wide.sh "$poly_kib"
"$gen" overlap overlap.sh "$overlap"
"$gen" names names.sh "$names"
"$gen" names names10.sh $((names / 10))
# Many blocks of one vertex: the page's text about them passes its budget.
"$gen" tiny tiny.sh "$tiny" 0
"$gen" tiny tiny-new.sh "$tiny" 5
"$vorn" e tiny.sh >/dev/null
for f in hostile poly wide overlap; do
  "$vorn" e "$f.sh" >/dev/null
  cp "$f.sh" "$f-new.sh"
done
cp polybig.sh polybig-new.sh
# The OBJ files vex reads back: each as obj writes it.
"$mesh" obj hostile.sh >/dev/null
"$mesh" obj poly.sh >/dev/null
"$mesh" obj wide.sh >/dev/null

rows=()
row() { rows+=("$(printf '%-30s %-6s %9s %9s %10s  %-16s %-4s' "$@")"); }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
mb() { [ -f "$1" ] && awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1e6 }' || echo -; }
holds() { awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l ? "ok" : "MISS") }'; }

# One run of a command: "seconds KiB" (its console text dropped).
measure() {
  /usr/bin/time -f '%e %M' -o "$data/time.txt" "$@" >/dev/null || true
  tail -n 1 "$data/time.txt"
}

# case, command, limit in MiB, output file, then the command line
memory_case() {
  local name=$1 command=$2 limit=$3 out=$4
  shift 4
  rm -f "$out"
  read -r t k < <(measure "$@")
  local m page ok
  m=$(mib "$k")
  page=$(mb "$out")
  ok=$(holds "$m" "$limit")
  if [ "$page" != - ]; then
    [ "$(holds "$page" 64)" = ok ] || ok=MISS
  fi
  row "$name" "$command" "$t" "$m" "$page" "<= $limit MiB" "$ok"
}

echo "== measuring"
h="hostile $hostile_kib KiB"
memory_case "$h" obj 64 hostile.sh.obj "$mesh" obj hostile.sh
memory_case "$h" vex 64 - "$mesh" vex hostile.sh hostile.sh.obj
memory_case "$h" view 64 hostile.sh.html "$mesh" view hostile.sh
memory_case "$h" diff 64 hostile-new.sh.diff.html "$mesh" diff hostile.sh hostile-new.sh
p="polygons $poly_kib KiB"
cp poly.sh.obj poly-edited.obj
memory_case "$p" obj 64 poly.sh.obj "$mesh" obj poly.sh
memory_case "$p" vex 64 - "$mesh" vex poly.sh poly-edited.obj
memory_case "polygons $poly_kib KiB, 2-byte" vex 64 - "$mesh" vex wide.sh wide.sh.obj
memory_case "$p" view 64 poly.sh.html "$mesh" view poly.sh
memory_case "$p" diff 64 poly-new.sh.diff.html "$mesh" diff poly.sh poly-new.sh
memory_case "polygons $poly_big_kib KiB" diff 64 polybig-new.sh.diff.html "$mesh" diff polybig.sh polybig-new.sh
o="overlap ${overlap}x65535"
memory_case "$o" view 256 overlap.sh.html "$mesh" view overlap.sh
memory_case "$o" diff 256 overlap-new.sh.diff.html "$mesh" diff overlap.sh overlap-new.sh
many="blocks $tiny x 1 vertex"
memory_case "$many" view 512 tiny.sh.html "$mesh" view tiny.sh
memory_case "$many" diff 512 tiny-new.sh.diff.html "$mesh" diff tiny.sh tiny-new.sh

# Time per VEX name, against ten times fewer names: the fastest of RUNS wall
# times, taken with the shell's microsecond clock.
fastest() {
  local best="" t t0 t1 i
  for ((i = 0; i < runs; i++)); do
    t0=$EPOCHREALTIME
    "$@" >/dev/null || true
    t1=$EPOCHREALTIME
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
    best=$(awk -v a="$t" -v b="${best:-$t}" 'BEGIN { print (a < b ? a : b) }')
  done
  echo "$best"
}
t_many=$(fastest "$mesh" view names.sh)
t_few=$(fastest "$mesh" view names10.sh)
per_many=$(awk -v t="$t_many" -v n="$names" 'BEGIN { printf "%.2f", t / n * 1e6 }')
per_few=$(awk -v t="$t_few" -v n="$names" 'BEGIN { printf "%.2f", t / (n / 10) * 1e6 }')
r=$(awk -v a="$per_many" -v b="$per_few" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
row "names $((names / 10)) (us/name)" view "$per_few" - - "" ""
row "names $names (us/name)" view "$per_many" - - "ratio $r <= 1.25" "$(holds "$r" 1.25)"

# apply of every block of many one-vertex blocks (each vertex moved by one):
# at twice the blocks within 2.5 times the time, and within twice the time of
# vorn b on the work directory it leaves. Each from the same extraction.
apply_blocks=${APPLY_BLOCKS:-$([ $quick = 1 ] && echo 2000 || echo 20000)}
apply_case() {
  local n=$1 dir="$data/apply$1"
  mkdir -p "$dir"
  (
    cd "$dir"
    "$gen" tiny tiny.sh "$n" 0
    "$vorn" e tiny.sh >/dev/null
    "$mesh" json tiny.sh >doc.json
    python3 - doc.json edits.json <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
edits = {"vorn_mesh_json": doc["vorn_mesh_json"], "shape": {"fingerprint": doc["shape"]["fingerprint"]},
         "write_shape": True,
         "blocks": [{"block": b["block"], "vex": b["vex"], "fingerprint": b["fingerprint"],
                     "vertices": [[v[0], v[1] + 1, v[2]] for v in b["vertices"]]} for b in doc["blocks"]]}
json.dump(edits, open(sys.argv[2], "w"))
PY
    rm doc.json
    read -r ta ka < <(measure "$mesh" apply tiny.sh edits.json)
    read -r tb kb < <(measure "$vorn" b tiny.sh)
    echo "$ta $ka $tb $kb"
  )
}
read -r a1 ka1 b1 kb1 < <(apply_case "$apply_blocks")
read -r a2 ka2 b2 kb2 < <(apply_case $((apply_blocks * 2)))
growth=$(awk -v a="$a1" -v b="$a2" 'BEGIN { printf "%.2f", (a > 0 ? b / a : 0) }')
versus=$(awk -v a="$a2" -v b="$b2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
row "apply $apply_blocks blocks" apply "$a1" "$(mib "$ka1")" - "" ""
row "vorn b $apply_blocks blocks" b "$b1" "$(mib "$kb1")" - "" ""
row "apply $((apply_blocks * 2)) blocks" apply "$a2" "$(mib "$ka2")" - "x$growth <= 2.5" "$(holds "$growth" 2.5)"
row "vorn b $((apply_blocks * 2)) blocks" b "$b2" "$(mib "$kb2")" - "apply x$versus <= 2" "$(holds "$versus" 2)"

echo
echo "times in seconds (one run), peak RSS in MiB, output (page or OBJ) in MB, 64 MB at most"
[ $quick = 1 ] && echo "quick sizes: the limits are those of the full run and are not judged here"
printf '%-30s %-6s %9s %9s %10s  %-16s %-4s\n' input command time "peak" output limit ok
printf '%s\n' "${rows[@]}"
