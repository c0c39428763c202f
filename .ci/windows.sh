#!/usr/bin/env bash
# Windows leg: cross-build vorn.exe and the test suite with MinGW-w64, run the
# tests and the tool under Wine, check the installed tree and the manual pages.
set -euo pipefail
[ -z "${VORN_CI_TRACE:-}" ] || set -x
cd "$(dirname "$0")/.."
jobs="${VORN_CI_JOBS:-$(nproc)}"
started=$SECONDS

bash .ci/install.sh
echo "-- packages ready after $((SECONDS - started)) s"

toolchain="$PWD/cmake/mingw-w64.cmake"
out="$PWD/build-windows"
mkdir -p "$out"

# A Wine prefix of our own; one persistent server for every run in this leg.
export WINEPREFIX="$out/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k || true' EXIT
wine cmd /c exit >/dev/null 2>&1 || true  # fills the prefix (a few seconds the first time)
echo "-- wine prefix ready after $((SECONDS - started)) s"

# GoogleTest from the sources Debian ships, cross-built once.
gtest="$out/gtest"
if [ ! -f "$gtest/prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$gtest/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest/prefix" >/dev/null
  cmake --build "$gtest/build" -j "$jobs" >/dev/null
  cmake --install "$gtest/build" >/dev/null
fi
echo "-- GoogleTest ready after $((SECONDS - started)) s"

# The tree is build-win, as doc/building.md names the cross-built tree: the
# documents' leg builds that one again in its clone at the checkout's path,
# and finds every object of this one in .ci/run's compiler cache.
tree="$PWD/build-win"
cmake -S . -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVORN_WERROR=ON -DVORN_TESTS=ON \
  -DGTest_DIR="$gtest/prefix/lib/cmake/GTest" >/dev/null
cmake --build "$tree" -j "$jobs"
echo "-- cross-built after $((SECONDS - started)) s"
# Each test takes a second at most; the timeout only bounds a hang. Under Wine
# a test process now and then dies as it starts (0.01 s, no output, seen about
# once in ten parallel runs, never when run again): a failing test is run once
# more, and fails the leg only when it fails twice.
ctest --test-dir "$tree" --output-on-failure -j "$jobs" --timeout 300 --repeat until-pass:2

# The installed tree is one flat folder (as in the zip): the programs, the
# manual pages as HTML, README, LICENSE and the sample. The programs run
# alone, with no DLL beyond Windows' own.
root="$out/root"
rm -rf "$root"
cmake --install "$tree" --prefix "$root" >/dev/null
for page in vorn vorn-mesh; do
  grep -q "<title>${page^^}(1)</title>" "$root/$page.html"
done
test -f "$root/README.txt" && test -f "$root/LICENSE.txt" && test -f "$root/house.sh"
test -f "$root/vorn.exe" && test -f "$root/vorn-mesh.exe"
for exe in "$root"/*.exe; do
  for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z'); do
    case "$dll" in
      kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | shell32.dll | ws2_32.dll | api-ms-win-*) ;;
      *) echo "$(basename "$exe") needs $dll"; exit 1 ;;
    esac
  done
done

# The tool itself, on a name that is not ASCII: wide arguments, wide file
# calls, the console. The shape file: marker, a block of two vertices.
exe="$root/vorn.exe"
# expect STATUS FILE ARGS...: vorn.exe ARGS ends with STATUS, its console text in FILE.
expect() {
  local want=$1 file=$2 rc=0
  shift 2
  wine "$exe" "$@" >"$file" || rc=$?
  [ "$rc" = "$want" ] || { echo "vorn.exe $*: exit status $rc, not $want"; exit 1; }
}
work="$out/run"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
name="Überflieger.sh"
printf '.PIC\x00\x82\x00\x02\x00\x00\x00\x01\x00\x02\x00\x03\x00\xfe\xff\x10\x27\x00\x00' >"$name"
cp "$name" before.bin
expect 0 dump.txt e "$name"
printf '0:82 00 02 00 00 00 \t(2)\t[11 - 23]\n' | cmp - <(head -n 1 dump.txt)
if grep -q $'\r' dump.txt; then echo "console text holds CR"; exit 1; fi  # "\n" stays "\n"
vex="tmp_$name/VEX_${name}_1_0_2_11_.TXT"
printf '1,2,3\r\n-2,10000,0\r\n' | cmp - "$vex"
expect 0 rebuild.txt b "$name"
test ! -s rebuild.txt
cmp "$name" before.bin
# An edited coordinate lands in its six bytes, and the rebuild replaces the file.
printf '1,2,3\r\n-1234,567,8\r\n' >"$vex"
expect 0 rebuild.txt b "$name"
test ! -s rebuild.txt
printf '2e fb 37 02 08 00\n' | cmp - <(od -An -tx1 -j17 -N6 "$name" | sed 's/^ //')
cmp -n 17 "$name" before.bin
test "$(ls -A)" = "$(printf '%s\n' before.bin dump.txt rebuild.txt "tmp_$name" "$name" | LC_ALL=C sort)"
expect 1 missing.txt e "Ünix.sh"
printf 'sh File, (Ünix.sh) open error !\n' | cmp - missing.txt
expect 2 usage.txt
printf 'Usage: vorn <options> <*.sh>...\n\n' | cmp - usage.txt
# On a console (a pseudo terminal here) the text goes out as UTF-16.
rc=0
script -qec "wine '$exe' e Ünix.sh" /dev/null </dev/null >console.txt || rc=$?
test "$rc" = 1
grep -q "sh File, (Ünix.sh) open error !" console.txt  # bytes would show in the code page
# A console text that takes several writes: 30 blocks, 15000 lines, 230 kB. The
# terminal expands tabs, drops trailing blanks and adds its own control codes.
{ printf '.PIC'; for _ in $(seq 30); do printf '\x00\x82\x00\x01\x00\x00\x00\x01\x00\x02\x00\x03\x00'; done; } >many.sh
expect 0 many.txt e many.sh
rc=0
script -qec "wine '$exe' e many.sh" /dev/null </dev/null >console.txt || rc=$?
test "$rc" = 0
sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' -e 's/ *$//' console.txt >shown.txt
expand many.txt | sed 's/ *$//' | cmp - shown.txt
cd - >/dev/null

# Paths longer than Windows' old limit of 260 characters.
bash .ci/windows_long_paths.sh "$root" "$out/long"

# The add-on's zip for Windows in the installed folder: its layout and
# manifest, and the vorn.exe and vorn-mesh.exe it carries under Wine, giving
# the console text of every platform and the document vorn-mesh gives of the
# same work files.
echo "-- the add-on's zip for Windows"
src=$PWD
addon_zip=("$root"/vorn_io-*-windows-x64.zip)
test -f "${addon_zip[0]}"
test ! -e "$root/vorn_io.zip"
python3 tests/blender/manifest_test.py "${addon_zip[0]}"
rm -rf "$work/addon" && mkdir -p "$work/addon"
(cd "$work/addon" && unzip -q "${addon_zip[0]}" && cp "$src/samples/house.sh" .)
(
  cd "$work/addon"
  wine vorn_io/vorn.exe e house.sh >console.txt
  cmp console.txt "$src/tests/golden/house_e.console.txt"
  for form in "" --compact; do
    wine vorn_io/vorn-mesh.exe json $form house.sh >"doc$form.json"
    python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); assert d["vorn_mesh_json"] == 2 and len(d["blocks"]) == 2' "doc$form.json"
    if [ -x "$src/build/vorn-mesh" ]; then "$src/build/vorn-mesh" json $form house.sh | cmp - "doc$form.json"; fi
  done
  test "$(wine vorn_io/vorn-mesh.exe --version)" = "$(wine "$root/vorn-mesh.exe" --version)"
)

# The Linux tree of the main build, when there is one.
if [ -x build/vorn ]; then
  rm -rf build/root
  cmake --install build --prefix build/root >/dev/null
  test -x build/root/bin/vorn && test -x build/root/bin/vorn-mesh
  test -f build/root/share/man/man1/vorn.1.gz && test -f build/root/share/man/man1/vorn-mesh.1.gz
  test -f build/root/share/doc/vorn/copyright && test -f build/root/share/vorn/house.sh
fi

echo "-- windows leg: $((SECONDS - started)) s"
