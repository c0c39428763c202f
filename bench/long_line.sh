#!/usr/bin/env bash
# The peak memory of vorn-mesh on one long line: the FAC file of the house
# fixture's first block (8 vertices) made one line of 100 MB, 50 million
# vertex numbers, and its EDG file one edge padded with 100 MB of blanks.
# view, json, obj, vex and diff each run once under /usr/bin/time -v; each must
# stay under LIMIT_MIB (64) of peak resident memory and end as it should.
# diff reads the VEX files and the shape file, not the lists: it is measured
# as a check that it stays so. Then vex reads an OBJ whose first face is one
# line of as many bytes, against the short work files: under the same limit.
#
#   bash bench/long_line.sh BIN_DIR FIXTURE_PROGRAM
#
# BIN_DIR holds vorn and vorn-mesh; FIXTURE_PROGRAM is build/vorn_mesh_fixtures.
set -euo pipefail
bin=$(realpath "$1")
fixtures=$(realpath "$2")
limit_mib=${LIMIT_MIB:-64}
mb=${LINE_MB:-100}

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$fixtures" "$dir/fx" >/dev/null
mkdir "$dir/run"
cp "$dir/fx/house.sh" "$dir/run/"
cd "$dir/run"
"$bin/vorn" e house.sh >/dev/null
"$bin/vorn-mesh" obj house.sh >/dev/null  # an OBJ of the short lines, for vex
mv house.sh.obj short.obj
fac=$(ls tmp_house.sh/FAC_house.sh_*_0_8_*)
edg=$(ls tmp_house.sh/EDG_house.sh_*_0_8_*)
cp "$fac" short.fac
cp "$edg" short.edg
# The OBJ of the short lines with its first face made one line of as many
# bytes (the same eight vertex numbers over and over), for vex.
python3 - short.obj long.obj "$mb" <<'PY'
import sys
src, dst, mb = sys.argv[1], sys.argv[2], int(sys.argv[3])
unit = b" 1 2 3 4 5 6 7 8"
done = False
with open(src, "rb") as f, open(dst, "wb") as out:
    for line in f:
        if not done and line.startswith(b"f "):
            line = b"f" + unit * (mb * 1000 * 1000 // len(unit)) + b"\n"
            done = True
        out.write(line)
PY
python3 - "$fac" "$edg" "$mb" <<'PY'
import sys
fac, edg, mb = sys.argv[1], sys.argv[2], int(sys.argv[3])
size = mb * 1000 * 1000
unit = b"0,1,2,3,4,5,6,7,"
with open(fac, "wb") as f:
    f.write(unit * (size // len(unit)) + b"0\n")
with open(edg, "ab") as f:
    f.write(b"0" + b" " * size + b",1\n")
PY

failed=0
# measure NAME EXPECTED_STATUS COMMAND...
measure() {
  local name=$1 expected=$2; shift 2
  local status=0
  /usr/bin/time -v -o "$dir/time" "$@" >"$dir/out" 2>"$dir/err" || status=$?
  local kib secs
  kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$dir/time")
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$dir/time")
  local mib=$(( (kib + 1023) / 1024 ))
  local verdict=ok
  if [ "$status" != "$expected" ]; then verdict="exit $status: $(head -c 300 "$dir/out" "$dir/err")"; failed=1
  elif [ "$mib" -ge "$limit_mib" ]; then verdict="over $limit_mib MiB"; failed=1; fi
  printf '  %-5s %4d MiB peak  %8s  %s\n' "$name" "$mib" "$secs" "$verdict"
}

echo "-- one FAC line of $mb MB and one EDG line of $mb MB: peak memory under $limit_mib MiB"
measure view 0 "$bin/vorn-mesh" view house.sh
measure json 0 "$bin/vorn-mesh" json house.sh
measure obj 0 "$bin/vorn-mesh" obj house.sh
# The work set is read whole, its one long list kept, before the OBJ of six
# polygons is refused for having more than the FAC file's one.
measure vex 1 "$bin/vorn-mesh" vex house.sh short.obj
grep -q "polygons were added or removed" "$dir/out" || { echo "  vex: not the refusal expected"; failed=1; }
measure diff 0 "$bin/vorn-mesh" diff house.sh

echo "-- one OBJ face line of $mb MB, read by vex against the short work files: under $limit_mib MiB"
cp short.fac "$fac"
cp short.edg "$edg"
# The face is read whole, in pieces, before the OBJ is refused for a face
# that is not the FAC file's.
measure vex 1 "$bin/vorn-mesh" vex house.sh long.obj
grep -q "which no renumbering of the vertices matches" "$dir/out" || { echo "  vex: not the refusal expected"; failed=1; }
exit $failed
