#!/usr/bin/env bash
# The Blender leg: the add-on headless on three Blender versions, Debian 12's
# (3.4, the host's), Debian 13's (4.3) and unstable's (5.x), the last two in
# trees that .ci/blender_trees.sh makes once and keeps. On each, with a fresh
# user configuration, the zip that `cmake --install` put under share/vorn/ is
# installed as an add-on and tests/blender/addon_test.py runs; on 4.2 and later
# the same zip is installed once more as an extension (blender --command
# extension install-file) and the cases run again. Then the zip of this
# platform, with vorn and vorn-mesh inside, installed alone both ways. Every workflow ends exact
# or refused with every file as it was. Last, one round of the benchmark of the
# largest block on each version.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/leg.sh
source .ci/blender_trees.sh
trap 'blender_release; rm -rf "$work"' EXIT
zip="$work/inst/share/vorn/vorn_io.zip"
test -f "$zip"
build/vorn_mesh_fixtures "$work/fx"

for label in $(blender_versions); do
  blender_prepare "$label"
done

# One run of the cases: LABEL ROUTE (addon or extension).
run_cases() {
  local label=$1 route=$2 home="$work/$1-$2" version
  mkdir -p "$home/config" "$home/scripts" "$home/datafiles" "$home/cases"
  local env=(env BLENDER_USER_CONFIG="$home/config" BLENDER_USER_SCRIPTS="$home/scripts"
             BLENDER_USER_DATAFILES="$home/datafiles")
  local startup=(--factory-startup)
  if [ "$route" = extension ]; then
    blender_in "$label" "$PWD" "$work" -- "${env[@]}" blender -b --command extension install-file \
      -r user_default -e "$zip" >"$home/install.log" 2>&1 || {
      cat "$home/install.log"
      return 1
    }
    startup=()  # the user configuration, where the extension is enabled
  fi
  blender_in "$label" "$PWD" "$work" -- "${env[@]}" timeout 600 blender -b "${startup[@]}" --python-exit-code 1 \
    --python tests/blender/addon_test.py -- "$zip" "$work/inst/bin" "$work/fx" "$home/cases" \
    $([ "$route" = extension ] && echo extension) >"$home/blender.log" 2>&1 || {
    grep -v "^====:" "$home/blender.log" | tail -150
    return 1
  }
  version=$(grep -m1 '^Blender [0-9]' "$home/blender.log" | cut -d, -f1)
  echo "-- $version, $route"
  counted "$home/blender.log"
}

# The run's own closing line, "N passed, N failed", passed through; a run
# that printed none has failed.
counted() {
  grep -E '^[0-9]+ passed, [0-9]+ failed$' "$1" || { echo "-- $1: no closing line"; return 1; }
}

# The zip of this platform installed alone: LABEL ROUTE. No folder in the
# preferences and a PATH without vorn: the add-on runs the programs it carries.
alone=(build/vorn_io-*-linux-x64.zip)
test -f "${alone[0]}"
run_alone() {
  local label=$1 route=$2 home="$work/$1-$2-alone${3:+-wine}"
  mkdir -p "$home/config" "$home/scripts" "$home/datafiles" "$home/cases"
  local env=(env PATH=/usr/bin:/bin BLENDER_USER_CONFIG="$home/config" BLENDER_USER_SCRIPTS="$home/scripts"
             BLENDER_USER_DATAFILES="$home/datafiles")
  local startup=(--factory-startup)
  if [ "$route" = extension ]; then
    blender_in "$label" "$PWD" "$work" -- "${env[@]}" blender -b --command extension install-file \
      -r user_default -e "$PWD/${alone[0]}" >"$home/install.log" 2>&1 || {
      cat "$home/install.log"
      return 1
    }
    startup=()
  fi
  blender_in "$label" "$PWD" "$work" -- "${env[@]}" timeout 300 blender -b "${startup[@]}" --python-exit-code 1 \
    --python tests/blender/alone_test.py -- "$PWD/${3:-${alone[0]}}" "$PWD/samples/house.sh" "$home/cases" \
    $([ "$route" = extension ] && echo extension) ${3:+wine} >"$home/blender.log" 2>&1 || {
    grep -v "^====:" "$home/blender.log" | tail -40
    return 1
  }
  echo "-- $(grep -m1 '^Blender [0-9]' "$home/blender.log" | cut -d, -f1), $route, $(basename "${3:-${alone[0]}}"):" \
    "$(grep '^the zip alone' "$home/blender.log")"
  counted "$home/blender.log"
}

status=0
for label in $(blender_versions); do
  run_cases "$label" addon || status=1
  [ "$label" = bookworm ] || run_cases "$label" extension || status=1
  run_alone "$label" addon || status=1
  [ "$label" = bookworm ] || run_alone "$label" extension || status=1
done
# The add-on on the host's Blender driving the Windows zip's own programs under
# Wine, when the Windows leg left its tree and its Wine prefix.
windows_zip=(build-win/vorn_io-*-windows-x64.zip)
if [ -f "${windows_zip[0]}" ] && [ -d build-windows/wine ] && command -v wine >/dev/null; then
  export WINEPREFIX="$PWD/build-windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineserver -p30  # one server for every call, gone 30 s after the last
  # Wine's services start with the first program and keep its standard output
  # open: started here, they hold no pipe of the add-on's.
  wine cmd /c exit >/dev/null 2>&1 || true
  run_alone bookworm addon "${windows_zip[0]}" || status=1
else
  echo "-- no Windows tree (bash .ci/windows.sh makes it): the add-on under Wine not run"
fi
[ $status = 0 ] || exit 1

echo "-- the benchmark of the largest block, one round (checks that it runs, not how fast)"
VORN_BLENDER_BUILD="$work/inst" bash bench/blender.sh --quick
printf -- '-- blender leg: %.0f s\n' "$(python3 -c "print($(date +%s.%N) - $leg_start)")"
