#!/usr/bin/env bash
# The Blender add-on on the largest block a header can count (65535 vertices,
# 65024 quads) beside Blender's own OBJ importer and exporter on the same mesh:
# import, export after one vertex moved, export after the vertices were sorted
# randomly, each the median of RUNS rounds (default 5; --quick: 1) inside one
# headless Blender with a fresh user configuration, on each Blender version of
# .ci/blender_trees.sh (Debian 12's, 13's and unstable's; the trees are made
# when missing, as root). Uses the build/ tree (cmake --build build), or the
# installed tools under $VORN_BLENDER_BUILD.
#
#   bash bench/blender.sh [--quick] [LABEL...]     LABEL: bookworm trixie sid
#
# A full run of every version on the build/ tree also writes its table, in
# seconds, to the Blender section of doc/performance-table.md (the rest of the
# file is bench/run.sh's).
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/blender_trees.sh
runs=${RUNS:-5}
if [ "${1:-}" = "--quick" ]; then
  runs=1
  shift
fi
labels=("$@")
[ ${#labels[@]} -gt 0 ] || read -r -a labels <<<"$(blender_versions)"

if [ -n "${VORN_BLENDER_BUILD:-}" ]; then
  tools="$VORN_BLENDER_BUILD/bin"
  zip="$VORN_BLENDER_BUILD/share/vorn/vorn_io.zip"
  fixtures=build/vorn_mesh_fixtures
else
  if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -DVORN_WERROR=ON
  fi
  cmake --build build -j "${VORN_CI_JOBS:-4}" --target vorn vorn-mesh vorn_io_zip vorn_mesh_fixtures >/dev/null
  tools="$(pwd)/build"
  zip="$(pwd)/build/vorn_io.zip"
  fixtures=build/vorn_mesh_fixtures
fi

all_versions=0
[ "$*" != "" ] || all_versions=1
bench=$(mktemp -d)
trap 'blender_release; rm -rf "$bench"' EXIT
"$fixtures" "$bench/fx" >/dev/null

for label in "${labels[@]}"; do
  blender_prepare "$label"
  home="$bench/$label"
  mkdir -p "$home/config" "$home/scripts" "$home/datafiles" "$home/rounds"
  blender_wrap=(/usr/bin/time -f '%e %M' -o "$home/time.txt")
  blender_in "$label" "$PWD" "$bench" "$(dirname "$tools")" "$(dirname "$zip")" -- \
    env BLENDER_USER_CONFIG="$home/config" BLENDER_USER_SCRIPTS="$home/scripts" \
    BLENDER_USER_DATAFILES="$home/datafiles" blender -b --factory-startup --python-exit-code 1 --python bench/blender_bench.py -- \
    "$zip" "$tools" "$bench/fx/grid.sh" "$home/rounds" "$runs" >"$home/log.txt" 2>&1 || {
    grep -v '^====:' "$home/log.txt" | tail -40
    exit 1
  }
  blender_wrap=()
  grep '^blender ' "$home/log.txt" | sed 's/^blender //'
  grep '^row ' "$home/log.txt" | sed 's/^row //' >>"$bench/rows.md"
  read -r total rss <"$home/time.txt"
  printf 'whole run (%d rounds)             %7.3f s  peak RSS %.0f MiB\n\n' "$runs" "$total" \
    "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')"
done

if [ $all_versions = 1 ] && [ "$runs" -ge 3 ] && [ -z "${VORN_BLENDER_BUILD:-}" ]; then
  table=doc/performance-table.md
  head_part=$(sed '/^<!-- Written by bench\/blender.sh/,$d' "$table" 2>/dev/null || true)
  {
    [ -z "$head_part" ] || printf '%s\n\n' "$head_part"
    echo "<!-- Written by bench/blender.sh; run it again to renew. -->"
    echo "Last run of \`bash bench/blender.sh\` on $(date -u +%Y-%m-%d): $(nproc) cores, under a load of" \
      "$(cut -d ' ' -f 1 /proc/loadavg); the largest block (65535 vertices, 65024 quads), medians of $runs rounds" \
      "in one headless Blender; \"in tools\" is the part of the add-on's time spent in vorn and vorn-mesh."
    echo
    echo "| Blender | step | add-on | in tools | Blender's OBJ | ratio |"
    echo "|---|---|--:|--:|--:|--:|"
    cat "$bench/rows.md"
  } >"$table.new"
  mv "$table.new" "$table"
  echo "table written to $table"
fi
