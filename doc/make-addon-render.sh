#!/usr/bin/env bash
# Renders doc/blender-import.png: the sample house as the Blender add-on
# imports it, rendered headless by Blender's Workbench engine from the built
# tree (cmake --build build).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target vorn vorn-mesh vorn_io_zip >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/scripts" "$work/datafiles" "$work/shape"
cp samples/house.sh "$work/shape/"
BLENDER_USER_CONFIG="$work/config" BLENDER_USER_SCRIPTS="$work/scripts" BLENDER_USER_DATAFILES="$work/datafiles" \
  blender -b --factory-startup --python-exit-code 1 --python doc/addon_render.py -- \
  build/vorn_io.zip "$(pwd)/build" "$work/shape/house.sh" "$work/render.png" >"$work/log.txt" 2>&1 || {
  tail -30 "$work/log.txt"
  exit 1
}
cp "$work/render.png" doc/blender-import.png
echo "wrote doc/blender-import.png"
