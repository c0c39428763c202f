#!/usr/bin/env bash
# The Blender add-on on the largest block a header can count (65535 vertices,
# 65024 quads): import, export after one vertex moved, export after the
# vertices were sorted randomly, each the median of RUNS rounds (default 5;
# --quick: 1) inside one headless Blender with a fresh user configuration.
# Beside them, for scale: the command-line tools on the same file, and
# Blender's own start-up. Uses the build/ tree (cmake --build build).
#
#   bash bench/blender.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
[ "${1:-}" = "--quick" ] && runs=1

if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DVORN_WERROR=ON
fi
cmake --build build -j "${VORN_CI_JOBS:-$(nproc)}" --target vorn vorn-mesh vorn_io_zip vorn_mesh_fixtures >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/vorn_mesh_fixtures "$work/fx"
mkdir -p "$work/config" "$work/scripts" "$work/datafiles" "$work/rounds" "$work/cli"
export BLENDER_USER_CONFIG="$work/config" BLENDER_USER_SCRIPTS="$work/scripts" BLENDER_USER_DATAFILES="$work/datafiles"

blender --version | head -1
/usr/bin/time -f '%e %M' -o "$work/time.txt" \
  blender -b --factory-startup --python-exit-code 1 --python bench/blender_bench.py -- \
  build/vorn_io.zip "$(pwd)/build" "$work/fx/grid.sh" "$work/rounds" "$runs" >"$work/log.txt" 2>&1 || {
  grep -v '^====:' "$work/log.txt" | tail -40
  exit 1
}
grep '^blender ' "$work/log.txt"
read -r total rss <"$work/time.txt"
printf 'blender whole run (%d rounds)    %8.3f s  peak RSS %.0f MiB\n' "$runs" "$total" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')"

t0=$EPOCHREALTIME
blender -b --factory-startup --python-expr 'pass' >/dev/null 2>&1
t1=$EPOCHREALTIME
printf 'blender start-up alone            %8.3f s\n' "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')"

cp "$work/fx/grid.sh" "$work/cli/"
cd "$work/cli"
t0=$EPOCHREALTIME
"$OLDPWD/build/vorn" e grid.sh >/dev/null
"$OLDPWD/build/vorn-mesh" obj grid.sh >/dev/null
"$OLDPWD/build/vorn-mesh" vex grid.sh grid.sh.obj >/dev/null
"$OLDPWD/build/vorn" b grid.sh >/dev/null
t1=$EPOCHREALTIME
printf 'tools alone: e, obj, vex, b       %8.3f s\n' "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')"
