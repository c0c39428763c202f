#!/usr/bin/env bash
# The documents' leg: every command block of README.md and doc/*.md, run as
# written, in order, on a fresh clone of the committed tree in a scratch
# folder (.ci/docs_blocks.py says which blocks run and how they are marked);
# in .ci/run, as root, the clone shows at the checkout's own path (below).
#
# README.md comes first, then doc/*.md in name order; the blocks of one
# document run in one shell from the clone's root, so a `cd` holds for the
# blocks after it, as for a reader who types them in. Text blocks marked as a
# block's output must appear in it. Then the blocks that need the packages
# the documents made (doc/building.md): the marked sh blocks in a folder
# holding the .deb (they install it, and it is removed again whatever
# happens), and the bat blocks under Wine in the unpacked Windows zip.
#
# As written, but for these: `-j 8` runs with $VORN_CI_JOBS jobs, and ctest
# runs as many tests at once (CTEST_PARALLEL_LEVEL, unless set); HOME is a
# folder of the scratch folder, so `~/.local` lands there; apt takes yes for
# its questions; and as root, `sudo` runs the command itself.
set -euo pipefail
[ -z "${VORN_CI_TRACE:-}" ] || set -x
cd "$(dirname "$0")/.."
src=$PWD
export VORN_CI_JOBS="${VORN_CI_JOBS:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$VORN_CI_JOBS}"
started=$SECONDS
# The documents' builds read .ci/run's compiler cache and write nothing to it:
# their first tree has no -Werror, and the cache holds only objects that
# compiled without a warning (.ci/run says why).
export CCACHE_READONLY=1

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo -n "$@"; fi
}

# In the leg's own mount namespace (below): the clone at the checkout's path.
inner=0 place=${VORN_DOCS_PLACE:-}
if [ -n "$place" ]; then
  inner=1 scratch=$VORN_DOCS_SCRATCH clone=$place
  unset VORN_DOCS_PLACE VORN_DOCS_SCRATCH
  # .ci/run's cache lies in the checkout, which shows here at $src.
  case "${CCACHE_DIR:-}" in "$place"/*) export CCACHE_DIR="$src${CCACHE_DIR#"$place"}" ;; esac
else
  bash .ci/install.sh
  # Beside the checkout when .ci/run shares its compiler cache (paths are hashed
  # relative to that folder), else in the temporary folder.
  scratch=$( (if [ -n "${CCACHE_BASEDIR:-}" ]; then mktemp -d -p "$CCACHE_BASEDIR" vorn-docs.XXXXXX; else false; fi) 2>/dev/null || mktemp -d)
  # Open to other users like a checkout: the tests that run as another user
  # (nobody) start programs from the clone's build tree.
  chmod 755 "$scratch"
fi
installed=0
cleanup() {
  [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true
  if [ "$installed" = 1 ] && dpkg -s vorn >/dev/null 2>&1; then
    as_root apt-get remove --purge -y -qq vorn >/dev/null 2>&1 || true
  fi
  [ "$inner" = 0 ] || return 0  # the scratch folder is the outer leg's
  # The checkout shows at $scratch/checkout inside the namespace only.
  if mountpoint -q "$scratch/checkout"; then
    echo "!! $scratch/checkout is a mount point here: the scratch folder is left as it is"
    return 0
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

if [ "$inner" = 0 ]; then
  if [ -n "$(git status --porcelain -- README.md doc)" ]; then
    echo "-- note: README.md or doc/ has changes that are not committed; the clone runs the committed ones"
  fi
  clone="$scratch/vorn"
  git clone -q --no-local "$src" "$clone"
  git -C "$clone" checkout -q --detach "$(git rev-parse HEAD)"
  # With .ci/run's compiler cache, as root: the clone takes the checkout's
  # place, so that its builds find the objects of the run's own (the tests'
  # objects hold the tree's path). The rest of the leg runs in a mount
  # namespace of its own, where the checkout's path shows the clone and the
  # checkout is at $scratch/checkout; nothing of it is seen outside, and it
  # ends with the leg.
  if [ -n "${CCACHE_DIR:-}" ] && [ "$(id -u)" = 0 ] && unshare --mount --propagation private true 2>/dev/null; then
    echo "-- the clone at the checkout's path, $src, in a mount namespace of the leg's own"
    mkdir "$scratch/checkout"
    rc=0
    VORN_DOCS_PLACE="$src" VORN_DOCS_SCRATCH="$scratch" unshare --mount --propagation private \
      bash -c 'mount --bind "$1" "$2/checkout" && mount --bind "$2/vorn" "$1" && exec bash "$2/checkout/.ci/docs.sh"' \
      docs "$src" "$scratch" || rc=$?
    exit "$rc"
  fi
fi
cd "$clone"

export DOCS_OUT="$scratch/blocks" DOCS_CHECK="$clone/.ci/docs_blocks.py" HOME="$scratch/home"
mkdir -p "$HOME"
documents=(README.md)
for f in doc/*.md; do documents+=("$f"); done
echo "-- the blocks of ${documents[*]}"
python3 .ci/docs_blocks.py "$DOCS_OUT" "${documents[@]}"

# run SCRIPT LOG DIR: the script's commands in DIR, their output in LOG.
run() {
  local script=$1 log=$2 rc=0
  (cd "$3" && bash "$script" 3>&1 >"$log" 2>&1) || rc=$?
  if [ "$rc" != 0 ]; then
    echo "!! failed (exit status $rc); the end of its output:"
    # The block's own output, when it went to a file of its own.
    local out
    out=$(ls -t "$DOCS_OUT"/*.out 2>/dev/null | head -n 1)
    if [ -n "$out" ] && [ "$out" -nt "$log" ]; then tail -n 40 "$out"; else tail -n 40 "$log"; fi | sed 's/^/    /'
    exit 1
  fi
}

for script in "$DOCS_OUT"/[0-9][0-9].sh; do
  run "$script" "${script%.sh}.log" "$clone"
done
echo "-- the documents ran in the clone after $((SECONDS - started)) s"

downloads="$scratch/downloads"
mkdir -p "$downloads"
if [ -f "$DOCS_OUT/pkg.sh" ]; then
  cp build/vorn_*_amd64.deb "$downloads/"
  if dpkg -s vorn >/dev/null 2>&1 || [ -e /usr/bin/vorn ] || [ -e /usr/bin/vorn-mesh ]; then
    echo "vorn is installed already: the blocks that install the package cannot run"; exit 1
  fi
  if [ "$(id -u)" = 0 ] && ! command -v sudo >/dev/null; then
    # Root needs no sudo; the documents are written for a user who does.
    mkdir -p "$scratch/bin" && printf '#!/bin/sh\nexec "$@"\n' >"$scratch/bin/sudo" && chmod +x "$scratch/bin/sudo"
    export PATH="$scratch/bin:$PATH"
  fi
  # apt asks before it removes a package: the reader answers yes.
  printf 'APT::Get::Assume-Yes "true";\n' >"$scratch/apt.conf"
  installed=1
  APT_CONFIG="$scratch/apt.conf" DEBIAN_FRONTEND=noninteractive run "$DOCS_OUT/pkg.sh" "$DOCS_OUT/pkg.log" "$downloads"
  if dpkg -s vorn >/dev/null 2>&1; then echo "the package is still installed after the blocks that remove it"; exit 1; fi
fi
if [ -f "$DOCS_OUT/pkg.bat" ]; then
  unzip -q build-win/vorn-*-win64.zip -d "$downloads"
  folder=$(echo "$downloads"/vorn-*-win64)
  export WINEPREFIX="$src/build-windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
  mkdir -p "$WINEPREFIX"
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1 || true
  cp "$DOCS_OUT/pkg.bat" "$scratch/blocks.bat"
  grep -a '^echo == ' "$scratch/blocks.bat" | tr -d '\r' | sed 's/^echo == /  run      /'
  rc=0
  (cd "$folder" && wine cmd /c "$(winepath -w "$scratch/blocks.bat")" >"$DOCS_OUT/pkg-bat.log" 2>&1) || rc=$?
  if [ "$rc" != 0 ]; then
    echo "!! the bat blocks failed under Wine (exit status $rc):"
    tr -d '\r' <"$DOCS_OUT/pkg-bat.log" | tail -n 40 | sed 's/^/    /'
    exit 1
  fi
fi

ran=$(cat "$DOCS_OUT"/*.sh | grep -c "^printf '  run ") || true
bat=$( (cat "$DOCS_OUT"/pkg.bat 2>/dev/null || true) | grep -ac '^echo == ') || true
echo "-- docs leg: $((ran + bat)) blocks ran and passed after $((SECONDS - started)) s"
