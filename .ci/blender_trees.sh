# The Blender versions of the Blender leg and bench (sourced, from the
# repository's root). Debian 12's blender is the host's own; Debian 13's and
# unstable's each live in a tree that mmdebstrap makes once (about a minute and
# 900 MB each) and keeps under $VORN_BLENDER_TREES (default
# /var/cache/vorn-blender), reused while its blender runs. Blender runs there
# through chroot, with /proc mounted and the folders it needs bound at their
# own paths, so the build's binaries and every path are the same inside.
#
#   blender_versions                 the labels: bookworm trixie sid
#   blender_prepare LABEL            makes the tree when it is missing
#   blender_in LABEL DIR... -- CMD   runs CMD in the current folder with Blender LABEL, DIR... reachable
#   blender_release                  unmounts what blender_in mounted (the leg's trap)
#   blender_wrap=(CMD...)            runs blender_in's chroot (or command) under CMD

blender_trees="${VORN_BLENDER_TREES:-/var/cache/vorn-blender}"
blender_mounts=()
blender_wrap=()

blender_versions() { echo bookworm trixie sid; }

blender_prepare() {
  local label=$1 suite dir
  [ "$label" = bookworm ] && return 0
  dir="$blender_trees/$label"
  if [ -x "$dir/usr/bin/blender" ]; then
    return 0
  fi
  if [ "$(id -u)" != 0 ]; then
    echo "-- the Blender of Debian $label needs a tree made as root (mmdebstrap, chroot)" >&2
    return 1
  fi
  suite=$label
  [ "$label" = sid ] && suite=unstable
  mkdir -p "$blender_trees"
  rm -rf "$dir.part"
  echo "-- making the tree of Debian $label's blender in $dir (once)"
  # Unstable's Release file is valid for a short time only.
  mmdebstrap --quiet --variant=apt --include=blender --aptopt='Acquire::Check-Valid-Until "false"' \
    "$suite" "$dir.part" >"$blender_trees/$label.log" 2>&1 || {
    tail -20 "$blender_trees/$label.log" >&2
    rm -rf "$dir.part"
    return 1
  }
  mv "$dir.part" "$dir"
}

_blender_bind() {
  local root=$1 path=$2
  mkdir -p "$root$path"
  mount --bind "$path" "$root$path"
  blender_mounts+=("$root$path")
}

blender_in() {
  local label=$1 root
  shift
  local dirs=("$PWD")  # the command starts there
  while [ "$1" != "--" ]; do
    dirs+=("$1")
    shift
  done
  shift
  if [ "$label" = bookworm ]; then
    "${blender_wrap[@]}" "$@"
    return
  fi
  root="$blender_trees/$label"
  local before=${#blender_mounts[@]}
  mountpoint -q "$root/proc" || {
    mount -t proc proc "$root/proc"
    blender_mounts+=("$root/proc")
  }
  local d
  for d in "${dirs[@]}"; do
    mountpoint -q "$root$d" || _blender_bind "$root" "$d"
  done
  local status=0
  # The same environment inside: a fresh user configuration, no display.
  "${blender_wrap[@]}" chroot "$root" /usr/bin/env -C "$PWD" "$@" || status=$?
  _blender_unmount "$before"
  return $status
}

_blender_unmount() {
  local keep=$1 i
  for ((i = ${#blender_mounts[@]} - 1; i >= keep; i--)); do
    umount "${blender_mounts[i]}" 2>/dev/null || umount -l "${blender_mounts[i]}"
    unset 'blender_mounts[i]'
  done
}

blender_release() { _blender_unmount 0; }
