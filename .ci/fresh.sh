#!/usr/bin/env bash
# The fresh-machine leg: the README's two set-up lines, as written, on fresh
# Debian 12 (g++ 12) and Debian 13 (g++ 14) machines, then Debian 13's clang
# on the same tree.
#
# A fresh machine is a tree that mmdebstrap makes with apt and nothing else
# (--variant=apt) but sudo and ca-certificates, as an install has them. Each
# is made once (half a minute, 150 MB) and kept under $VORN_FRESH_TREES
# (default /var/cache/vorn-fresh); every run works on an overlay of it (a copy
# where overlayfs does not mount), so the kept tree stays fresh. Inside, the
# user `reader`, who may use sudo, clones the commit into ~/vorn and runs the
# first line, the second, and the first once more (on a machine that has
# everything it installs nothing). The downloaded packages are kept beside the
# trees, so a later run fetches only the package lists.
#
# Needs root (mmdebstrap, chroot, mount). Prints how long each line took.
# VORN_FRESH_CLANG=0 leaves out the clang build (a third of the leg's time);
# .ci/run sets it so unless it is set already.
set -euo pipefail
[ -z "${VORN_CI_TRACE:-}" ] || set -x
cd "$(dirname "$0")/.."
src=$PWD
jobs="${VORN_CI_JOBS:-$(nproc)}"
trees="${VORN_FRESH_TREES:-/var/cache/vorn-fresh}"
started=$SECONDS

bash .ci/install.sh
[ "$(id -u)" = 0 ] || { echo "the fresh-machine leg needs root (mmdebstrap, chroot, mount)"; exit 1; }

# The two lines: the first sh block of the committed README, its first line
# and its line with ctest; -j 8 runs with $jobs jobs, and ctest runs $jobs
# tests at once (CTEST_PARALLEL_LEVEL in the reader's environment), as in the
# documents' leg.
block=$(git show HEAD:README.md | sed -n '/^```sh$/,/^```$/p' | sed '1d' | sed '/^```$/,$d')
line1=$(printf '%s\n' "$block" | sed -n 1p)
line2=$(printf '%s\n' "$block" | grep -m 1 'ctest') || true
[ -n "$line1" ] && [ -n "$line2" ] && [ "$line1" != "$line2" ] || {
  echo "README.md: its first sh block has no set-up line and test line"; exit 1
}
line1=${line1//-j 8/-j $jobs} line2=${line2//-j 8/-j $jobs}

# The kept trees and their package caches serve one run at a time: a second
# CI run on this machine waits here (its apt would find the cache locked).
mkdir -p "$trees"
exec 8>"$trees/.lock"
flock -n 8 || { echo "-- waiting for another run's fresh machines"; flock 8; }

scratch=$(mktemp -d /var/tmp/vorn-fresh.XXXXXX)
mounts=()
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT
mount_at() {  # mount_at DIR MOUNT-ARGS...
  local dir=$1
  shift
  mkdir -p "$dir"
  mount "$@" "$dir"
  mounts+=("$dir")
}

prepare() {  # prepare SUITE: the kept tree, made when it is missing
  local dir="$trees/$1"
  [ -x "$dir/usr/bin/apt-get" ] && [ -x "$dir/usr/bin/sudo" ] && return 0
  mkdir -p "$trees"
  rm -rf "$dir.part"
  echo "-- making the fresh tree of Debian $1 in $dir (once)"
  mmdebstrap --quiet --variant=apt --include=sudo,ca-certificates "$1" "$dir.part" >"$trees/$1.log" 2>&1 || {
    tail -20 "$trees/$1.log"
    rm -rf "$dir.part"
    return 1
  }
  mv "$dir.part" "$dir"
}

# machine SUITE: $root, a writable machine made from the kept tree, with the
# host's name service, /proc and /dev, the user reader and the clone.
machine() {
  local suite=$1
  root="$scratch/$suite/root"
  mkdir -p "$scratch/$suite/upper" "$scratch/$suite/work" "$root"
  if mount -t overlay overlay -o "lowerdir=$trees/$suite,upperdir=$scratch/$suite/upper,workdir=$scratch/$suite/work" "$root" 2>/dev/null; then
    mounts+=("$root")
  else
    cp -a --reflink=auto "$trees/$suite/." "$root/"
  fi
  mount_at "$root/proc" -t proc proc
  mount_at "$root/dev" --rbind /dev
  mount --make-rslave "$root/dev"
  mkdir -p "$trees/$suite.debs/partial"
  mount_at "$root/var/cache/apt/archives" --bind "$trees/$suite.debs"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # As an installer writes it: the machine's own name resolves (sudo asks).
  printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n' "$(hostname)" >"$root/etc/hosts"
  # useradd is not in every fresh tree (Debian 13's has no passwd package).
  echo 'reader:x:1000:1000:reader:/home/reader:/bin/bash' >>"$root/etc/passwd"
  echo 'reader:x:1000:' >>"$root/etc/group"
  echo 'reader:!:20000::::::' >>"$root/etc/shadow"
  mkdir -p "$root/home/reader"
  chroot "$root" chown reader:reader /home/reader
  echo 'reader ALL=(ALL:ALL) NOPASSWD: ALL' >"$root/etc/sudoers.d/reader"
  chmod 440 "$root/etc/sudoers.d/reader"
  git clone -q --no-local "$src" "$root/home/reader/vorn"
  git -C "$root/home/reader/vorn" checkout -q --detach "$(git rev-parse HEAD)"
  chroot "$root" chown -R reader:reader /home/reader/vorn
}

# as_reader LOG COMMAND: runs COMMAND with bash in ~/vorn as reader, a login
# shell, its output in LOG; on a failure, shows the end of it.
as_reader() {
  local log=$1 rc=0
  chroot "$root" /usr/sbin/runuser -l reader -c "cd ~/vorn && export CTEST_PARALLEL_LEVEL=$jobs && bash -ec $(printf '%q' "$2")" >"$log" 2>&1 || rc=$?
  if [ "$rc" != 0 ]; then
    cp "$log" "$trees/failed-$(basename "$(dirname "$log")")-$(basename "$log")"
    echo "!! failed (exit status $rc); the end of its output (all of it in $trees/failed-*):"
    grep -B 2 -A 12 'Failure$' "$log" | head -n 60 | sed 's/^/    /' || true
    tail -n 30 "$log" | sed 's/^/    /'
    return 1
  fi
}

# timed NAME LOG COMMAND: as_reader, and the time it took.
timed() {
  local name=$1 start=$SECONDS
  as_reader "$2" "$3" || return 1
  echo "-- $name: $((SECONDS - start)) s"
}

status=0
for suite in bookworm trixie; do
  prepare "$suite"
  machine "$suite"
  log="$scratch/$suite"
  echo "-- Debian $suite: $(chroot "$root" g++ --version 2>/dev/null | head -1 || echo 'no g++ yet')"
  if timed "$suite, the first line (installs, builds, extracts the sample)" "$log/line1.log" "$line1" &&
     { grep -q '^vorn e: exit status 0' "$log/line1.log" || { echo "!! the first line did not extract the sample:"; tail -n 20 "$log/line1.log"; false; }; } &&
     timed "$suite, the second line (installs, builds, runs every test)" "$log/line2.log" "$line2" &&
     timed "$suite, the first line again (on a machine that has everything)" "$log/again.log" "$line1"; then
    grep -q '^prerequisites: installing' "$log/again.log" && { echo "!! the first line installed something again"; status=1; }
    echo "-- $suite: $(chroot "$root" g++ --version | head -1); $(grep -E '^[0-9]+% tests passed' "$log/line2.log")"
    grep -A 20 '^The following tests did not run' "$log/line2.log" | sed 's/^/   /' || true
  else
    status=1
  fi
  if [ "$suite" = trixie ] && [ "$status" = 0 ] && [ "${VORN_FRESH_CLANG:-1}" = 1 ]; then
    # Debian 13's clang, on the machine the lines made.
    timed "$suite, clang: built and tested" "$log/clang.log" \
      "sudo apt-get install -y -qq --no-install-recommends clang >/dev/null && CXX=clang++ cmake -S . -B build-clang -DVORN_WERROR=ON >/dev/null && cmake --build build-clang -j $jobs >/dev/null && ctest --test-dir build-clang --output-on-failure -j $jobs" || status=1
    [ "$status" != 0 ] || echo "-- $suite: $(chroot "$root" clang++ --version | head -1); $(grep -E '^[0-9]+% tests passed' "$log/clang.log")"
  fi
  # The kept cache holds what can still be downloaded, not every version ever.
  chroot "$root" apt-get -qq autoclean >/dev/null 2>&1 || true
done
echo "-- fresh-machine leg: $((SECONDS - started)) s"
exit $status
