#!/usr/bin/env bash
# Part of the windows leg: paths longer than Windows' old limit of 260
# characters. Under Wine (set up by windows.sh: WINEPREFIX, a server running),
# vorn.exe and vorn-mesh.exe run one session of work on the sample three times
# (read-only work files included: replaced by an apply, removed with an old
# set, kept aside with their edits by a run cut off before it ended):
# in a short directory, in a directory deep enough that the work files' paths
# (and more so the new set's beside them) pass 260 characters, and named by a
# relative path longer than 260 from a short current directory (Windows keeps
# its current directory itself below the limit). Each session must leave
# exactly the files and the console text of the short one.
#   bash .ci/windows_long_paths.sh ROOT WORK   (ROOT: the installed tree)
set -euo pipefail
root=$1 work=$2
src=$(cd "$(dirname "$0")/.." && pwd)
vorn="$root/vorn.exe" mesh="$root/vorn-mesh.exe"

# session DIR PREFIX OUT: in DIR, the shape file named PREFIX/house.sh; the
# console texts go to OUT with PREFIX taken out of them.
session() {
  local dir=$1 prefix=$2 out=$3 shape="${2:+$2/}house.sh"
  mkdir -p "$out"
  (
    cd "$dir"
    run() {
      local name=$1
      shift
      local rc=0
      wine "$@" >"$out/$name.txt" 2>&1 || rc=$?
      echo "exit $rc" >>"$out/$name.txt"
    }
    # The mode of a work file (Wine shows the read-only attribute as no w).
    mode() { echo "$1 $(stat -c %A "$2")" >>"$out/modes.txt"; }
    work="${prefix:+$prefix/}tmp_house.sh"
    vex0="$work/VEX_house.sh_2_0_8_23_.TXT"
    run e "$vorn" e "$shape"
    run json "$mesh" json "$shape"
    # One vertex of each block moved, the shape file written too; block 0's
    # file is read-only, and its new file stays so.
    chmod a-w "$vex0"
    python3 - "$out/json.txt" "${prefix:+$prefix/}edits.json" <<'EOF'
import json, sys
text = open(sys.argv[1]).read()
doc = json.loads(text[:text.rindex("exit")])
blocks = [{"block": b["block"], "vex": b["vex"], "fingerprint": b["fingerprint"],
           "vertices": [[7, 8, 9 + b["block"]]] + b["vertices"][1:]} for b in doc["blocks"]]
edits = {"vorn_mesh_json": 2, "shape": {"fingerprint": doc["shape"]["fingerprint"]},
         "write_shape": True, "blocks": blocks}
open(sys.argv[2], "w").write(json.dumps(edits))
EOF
    run apply "$mesh" apply "$shape" "${prefix:+$prefix/}edits.json"
    mode apply "$vex0"
    run view "$mesh" view "$shape"
    vex="$work/VEX_house.sh_2_1_5_215_.TXT"
    printf '1,2,3\r\n' | cat - "$vex" >"$vex.new" && mv "$vex.new" "$vex"
    run b "$vorn" b "$shape"   # refused: a line too many
    sed -i '1d' "$vex" && sed -i '1s/^[^\r]*/-5,-6,-7/' "$vex"
    run b2 "$vorn" b "$shape"
    run e2 "$vorn" e "$shape"   # the read-only file goes with the old set
    mode e2 "$vex0"
    # An edit vorn b has not written, in a read-only file: the extraction is
    # cut off once the file is kept aside, and the next run finishes it (it
    # finds the kept file to be the old one's).
    sed -i '1s/^[^\r]*/-5,-6,-7/' "$vex0" && chmod a-w "$vex0"
    (export VORN_TEST_KILL_AT=$keep_step && run e3 "$vorn" e "$shape")
    run e4 "$vorn" e "$shape"
    for kept in "$work.kept"/*; do mode kept "$kept"; done
  )
  # Names are shown as the user wrote them, then the platform's separator
  # (in the page's data as JSON writes it); a kept file's time made one.
  [ -z "$prefix" ] || sed -i -e "s|$prefix/||g" -e "s|$prefix\\\\\\\\||g" -e "s|$prefix\\\\||g" \
    "$out"/*.txt "$dir/$prefix/house.sh.html"
  sed -i -E 's/\.[0-9]{8}-[0-9]{6}\.TXT/.TIME.TXT/g' "$out"/*.txt
  for kept in "$dir/${prefix:+$prefix/}tmp_house.sh.kept"/*; do
    mv "$kept" "$(echo "$kept" | sed -E 's/\.[0-9]{8}-[0-9]{6}\.TXT$/.TIME.TXT/')"
  done
}

# The step of `vorn e` (VORN_TEST_KILL_AT) at which a run that keeps an
# edited read-only file has kept it and not yet finished its new set: the
# first after which the kept file is there, found by halving in a short
# directory of its own (the count of steps does not depend on the path; it
# is 42 now, and the search goes up to three times that).
find_keep_step() {
  local probe="$work/probe" most=128 lo=1 mid hi
  hi=$most
  local vex="$probe/start/tmp_house.sh/VEX_house.sh_2_0_8_23_.TXT"
  mkdir -p "$probe/start" && cp "$src/samples/house.sh" "$probe/start/"
  (cd "$probe/start" && wine "$vorn" e house.sh >/dev/null)
  sed -i '1s/^[^\r]*/-5,-6,-7/' "$vex" && chmod a-w "$vex"
  killed_at() {
    rm -rf "$probe/run" && cp -a "$probe/start" "$probe/run"
    (cd "$probe/run" && VORN_TEST_KILL_AT=$1 wine "$vorn" e house.sh >/dev/null 2>&1) || true
  }
  while [ "$lo" -lt "$hi" ]; do
    mid=$(((lo + hi) / 2))
    killed_at "$mid"
    if ls "$probe/run/tmp_house.sh.kept" 2>/dev/null | grep -q .; then hi=$mid; else lo=$((mid + 1)); fi
  done
  killed_at "$lo"
  [ -f "$probe/run/tmp_house.sh/.vorn-commit" ] ||
    { echo "long paths: no step of vorn e up to $most keeps the file and leaves its set unfinished"; exit 1; }
  keep_step=$lo
}

rm -rf "$work" && mkdir -p "$work/short"
find_keep_step
cp "$src/samples/house.sh" "$work/short/"
session "$work/short" "" "$work/short.out"

# A directory of 230 characters as Windows names it (Z: and the path): the
# work directory is below the limit, its files and the new set are above it.
winlen() { echo $((${#1} + 2)); }
deep="$work/deep"
while [ $(($(winlen "$deep") + 41)) -lt 229 ]; do deep="$deep/$(printf 'd%.0s' $(seq 40))"; done
deep="$deep/$(printf 'x%.0s' $(seq $((229 - $(winlen "$deep")))))"
mkdir -p "$deep" && cp "$src/samples/house.sh" "$deep/"
session "$deep" "" "$work/deep.out"
longest=$(find "$deep" -type f | awk '{ print length($0) + 2 }' | sort -n | tail -n 1)
[ "$longest" -gt 260 ] || { echo "the deep work files' paths are only $longest characters"; exit 1; }

# A relative path of 320 characters.
rel="r"
while [ ${#rel} -lt 300 ]; do rel="$rel/$(printf 'r%.0s' $(seq 40))"; done
mkdir -p "$work/$rel" && cp "$src/samples/house.sh" "$work/$rel/"
session "$work" "$rel" "$work/rel.out"

for case in deep rel; do
  dir=$deep
  [ "$case" = deep ] || dir="$work/$rel"
  diff -r "$work/short.out" "$work/$case.out" || { echo "long paths ($case): the console texts differ"; exit 1; }
  diff -r -x edits.json "$work/short" "$dir" || { echo "long paths ($case): the files differ"; exit 1; }
done
grep -q '^exit 0$' "$work/short.out/b2.txt" && grep -q '^exit 1$' "$work/short.out/b.txt"
grep -q '^exit 137$' "$work/short.out/e3.txt" && grep -q '^exit 0$' "$work/short.out/e4.txt"
grep -q '^notice: a write of tmp_house.sh that was cut off is finished$' "$work/short.out/e4.txt"
printf 'apply -r--r--r--\ne2 -rw-r--r--\nkept -r--r--r--\n' | cmp - "$work/short.out/modes.txt"
echo "-- long paths: the same files and console text at $longest characters and more"
