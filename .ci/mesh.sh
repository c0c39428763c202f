#!/usr/bin/env bash
# The mesh leg: every OBJ file the mesh tests write is read by assimp with the
# vertex and face counts of its work files; the pages of the sample, the
# largest grid and the odd blocks are rendered by a headless chromium, the
# screenshots must not be blank and the DOM must hold the dots of every block
# and the 3D view's data. One FAC line and one EDG line of 100 MB each are read
# by view, json, obj, vex and diff in under 64 MiB (bench/long_line.sh). The 3D view itself is checked in the browser leg
# (.ci/browser.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/leg.sh

echo "-- the OBJ files of the mesh tests, read by assimp"
VORN_MESH_KEEP="$work/kept" build/vorn_mesh_tests --gtest_filter='-MeshSweep.*' --gtest_brief=1 >/dev/null

echo "-- the reader fixtures, extracted and written by the installed tools"
build/vorn_mesh_fixtures "$work/fx"
for shape in house grid odd; do
  dir="$work/kept/fixture-$shape"
  mkdir -p "$dir"
  cp "$work/fx/$shape.sh" "$dir/"
  (cd "$dir" && "$bin/vorn" e "$shape.sh" >/dev/null && "$bin/vorn-mesh" obj "$shape.sh" && "$bin/vorn-mesh" view "$shape.sh")
done
python3 .ci/mesh_check.py obj "$work/kept"

bash bench/long_line.sh "$bin" build/vorn_mesh_fixtures

echo "-- the pages, rendered by chromium"
flags=(--headless --disable-gpu --disable-background-networking --no-first-run --disable-component-update
       --disable-sync --hide-scrollbars --window-size=1280,1000)
if [ "$(id -u)" = 0 ]; then flags+=(--no-sandbox); fi
for shape in house grid odd; do
  dir="$work/kept/fixture-$shape"
  page="$dir/$shape.sh.html"
  t0=$(date +%s.%N)
  timeout 180 chromium "${flags[@]}" --user-data-dir="$(mktemp -d -p "$work")" \
    --screenshot="$work/$shape.png" "file://$page" >/dev/null 2>&1
  t1=$(date +%s.%N)
  timeout 180 chromium "${flags[@]}" --user-data-dir="$(mktemp -d -p "$work")" \
    --dump-dom "file://$page" >"$work/$shape.dom" 2>/dev/null
  printf '  %s.sh.html: %d bytes, screenshot rendered in %.2f s\n' "$shape" "$(stat -c %s "$page")" \
    "$(python3 -c "print($t1 - $t0)")"
  python3 .ci/mesh_check.py png "$work/$shape.png"
  python3 .ci/mesh_check.py dom "$work/$shape.dom" "$dir/tmp_$shape.sh"
done
printf -- '-- mesh leg: %.0f s\n' "$(python3 -c "print($(date +%s.%N) - $leg_start)")"
