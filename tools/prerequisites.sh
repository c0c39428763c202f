#!/bin/sh
# prerequisites.sh build   installs what building vorn and vorn-mesh needs
# prerequisites.sh tests   installs that, and what the tests need too
#
# On Debian and Ubuntu: the packages that are missing, with apt-get (through
# sudo when not run as root); when none is missing it asks apt nothing and
# changes nothing. Elsewhere it changes nothing either: it names what is
# missing (doc/building.md gives the packages of Fedora and Arch) and fails.
set -eu
case "${1:-}" in
  build) wanted="cmake make g++ libxxhash-dev" ;;
  tests) wanted="cmake make g++ libxxhash-dev libgtest-dev python3 groff-base mandoc" ;;
  *) echo "Usage: sh tools/prerequisites.sh build|tests" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  # Not Debian or Ubuntu: the commands checked, the packages left to the reader.
  missing=""
  for c in cmake make c++; do command -v "$c" >/dev/null 2>&1 || missing="$missing $c"; done
  if [ -n "$missing" ]; then
    echo "prerequisites: missing:$missing (doc/building.md names the packages of each system)" >&2
    exit 1
  fi
  exit 0
fi

missing=""
for p in $wanted; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
[ -n "$missing" ] || exit 0

if [ "$(id -u)" = 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "prerequisites: installing$missing needs root: run this as root, or install sudo" >&2
  exit 1
fi
echo "prerequisites: installing$missing${as_root:+ (through sudo)}"
$as_root apt-get update -qq
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
