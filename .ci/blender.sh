#!/usr/bin/env bash
# The Blender leg. First the add-on's work-file reader against vorn-mesh's, in
# plain Python. Then Debian's blender, headless, with a fresh user
# configuration, installs the add-on from the zip that `cmake --install` put
# under share/vorn/ and runs tests/blender/addon_test.py: imports equal the
# work files, moved and reordered vertices come back as exactly their bytes,
# and every refusal leaves every file as it was. Last, one round of the
# benchmark of the largest block.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/leg.sh
zip="$work/inst/share/vorn/vorn_io.zip"
test -f "$zip"
build/vorn_mesh_fixtures "$work/fx"
mkdir -p "$work/config" "$work/scripts" "$work/datafiles" "$work/cases"

echo "-- the add-on's work-file reader against vorn-mesh's"
python3 tests/blender/workfiles_test.py "$work/inst/bin/vorn-mesh" "$work/fx" | grep -E '^  FAIL|read alike' 

echo "-- the add-on in Blender"
blender --version | head -1
BLENDER_USER_CONFIG="$work/config" BLENDER_USER_SCRIPTS="$work/scripts" BLENDER_USER_DATAFILES="$work/datafiles" \
  timeout 600 blender -b --factory-startup --python-exit-code 1 --python tests/blender/addon_test.py -- \
  "$zip" "$work/inst/bin" "$work/fx" "$work/cases" >"$work/blender.log" 2>&1 || {
  grep -v "^====:" "$work/blender.log" | tail -150

  exit 1
}
grep -E '^  (ok|FAIL) |cases passed' "$work/blender.log"

echo "-- the benchmark of the largest block, one round (checks that it runs, not how fast)"
bash bench/blender.sh --quick
printf -- '-- blender leg: %.0f s\n' "$(python3 -c "print($(date +%s.%N) - $leg_start)")"
