#!/usr/bin/env bash
# Package leg: the Debian package and the source tarball from the tree the test
# suite ran on (build/), the Windows zip from the cross-built tree the Windows
# leg tested (build-win). The .deb is checked by lintian, installed,
# run on the installed sample, found by man and removed without a trace; the
# zip is unpacked and its programs run under Wine; the tarball holds exactly
# the files of the repository.
set -euo pipefail
[ -z "${VORN_CI_TRACE:-}" ] || set -x
cd "$(dirname "$0")/.."
src=$PWD
jobs="${VORN_CI_JOBS:-$(nproc)}"
started=$SECONDS

bash .ci/install.sh

# apt and dpkg change the system: root, or sudo without a password.
as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo -n "$@"; fi
}
export DEBIAN_FRONTEND=noninteractive

work=$(mktemp -d)
installed=0
cleanup() {
  [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true
  # A failed check leaves no package of ours behind.
  [ "$installed" = 0 ] || as_root apt-get remove --purge -y -qq vorn >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "package leg: failed at line $LINENO: $BASH_COMMAND"' ERR

# The trees. Run alone, the leg makes what the earlier legs would have left.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DVORN_WERROR=ON >/dev/null
fi
cmake --build build -j "$jobs" >/dev/null
wtree=build-win
if [ ! -f "$wtree/CMakeCache.txt" ]; then
  wtree=build-windows/programs
  cmake -S . -B "$wtree" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" -DVORN_WERROR=ON \
    -DVORN_TESTS=OFF >/dev/null
fi
cmake --build "$wtree" -j "$jobs" >/dev/null
echo "-- trees built after $((SECONDS - started)) s"

# The release number as the program prints it; every package name holds it.
ver=$(build/vorn-mesh --version)
ver=${ver#vorn-mesh }
[[ "$ver" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "vorn-mesh --version: '$ver'"; exit 1; }
arch=$(dpkg --print-architecture)
out="$src/build/packages"
rm -rf "$out" && mkdir -p "$out"
(cd build && cpack -G DEB -B "$out" >/dev/null)
(cd build && cpack --config CPackSourceConfig.cmake -B "$out" >/dev/null)
(cd "$wtree" && cpack -G ZIP -B "$out" >/dev/null)
deb="$out/vorn_${ver}_${arch}.deb" zip="$out/vorn-${ver}-win64.zip" tgz="$out/vorn-${ver}.tar.gz"
for f in "$deb" "$zip" "$tgz"; do
  test -f "$f" || { echo "missing: $f"; ls "$out"; exit 1; }
  (cd "$out" && sha256sum -c --quiet "$(basename "$f").sha256")
  printf '  %-28s %8d bytes\n' "$(basename "$f")" "$(stat -c %s "$f")"
done
echo "-- packages made after $((SECONDS - started)) s"

echo "-- the source tarball: the files of the repository, nothing else"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  tar -tzf "$tgz" | grep -v '/$' | sed "s|^vorn-$ver/||" | LC_ALL=C sort >"$work/tarball.txt"
  git ls-files | LC_ALL=C sort >"$work/repository.txt"
  diff "$work/repository.txt" "$work/tarball.txt" || { echo "tarball and repository differ (< only in git, > only in the tarball)"; exit 1; }
fi

echo "-- the Debian package: fields, contents, lintian"
field() { dpkg-deb -f "$deb" "$1"; }
test "$(field Package)" = vorn && test "$(field Version)" = "$ver" && test "$(field Architecture)" = "$arch"
test "$(field Section)" = utils
field Maintainer | grep -q '^[^<]\+ <[^@ ]\+@[^> ]\+>$'
field Depends | grep -q '^libc6 (>= '
test "$(field Description | wc -l)" -gt 2
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' | grep -v '/$' | LC_ALL=C sort >"$work/contents.txt"
for f in /usr/bin/vorn /usr/bin/vorn-mesh /usr/share/man/man1/vorn.1.gz /usr/share/man/man1/vorn-mesh.1.gz \
         /usr/share/doc/vorn/copyright /usr/share/doc/vorn/changelog.gz /usr/share/doc/vorn/README.md \
         /usr/share/doc/vorn/doc/format.md /usr/share/vorn/house.sh /usr/share/vorn/vorn_io.zip; do
  grep -qxF "$f" "$work/contents.txt" || { echo "$(basename "$deb") lacks $f"; exit 1; }
done
if grep -v -e '^/usr/bin/[^/]*$' -e '^/usr/share/man/man1/[^/]*\.1\.gz$' -e '^/usr/share/doc/vorn/' \
     -e '^/usr/share/vorn/' "$work/contents.txt"; then
  echo "files outside the package's places (above)"; exit 1
fi
# No error; each warning must be named in doc/building.md's line "Lintian warnings accepted:".
lintian --fail-on error --display-info "$deb" | tee "$work/lintian.txt"
accepted=$(sed -n 's/^Lintian warnings accepted: //p' doc/building.md)
for tag in $(sed -n 's/^W: vorn[^:]*: \([^ ]*\).*/\1/p' "$work/lintian.txt" | sort -u); do
  grep -qF "\`$tag\`" <<<"$accepted" || { echo "lintian warning $tag is not accepted in doc/building.md"; exit 1; }
done

echo "-- the Debian package: installed, run, found by man, removed"
if dpkg -s vorn >/dev/null 2>&1; then as_root apt-get remove --purge -y -qq vorn >/dev/null; fi
for f in /usr/bin/vorn /usr/bin/vorn-mesh; do
  if [ -e "$f" ]; then echo "$f exists and belongs to no package: not overwriting it"; exit 1; fi
done
installed=1
as_root apt-get install -y -qq "$deb" >"$work/apt.txt" 2>&1 || { cat "$work/apt.txt"; exit 1; }
dpkg-query -L vorn | grep -vx '/\.' | LC_ALL=C sort >"$work/installed.txt"
grep -qxF /usr/share/vorn/house.sh "$work/installed.txt"

# expect FILE PROGRAM ARGS...: PROGRAM ARGS exits with 0, its console text in FILE.
expect() {
  local file=$1 rc=0
  shift
  "$@" >"$file" || rc=$?
  [ "$rc" = 0 ] || { echo "$*: exit status $rc"; cat "$file"; exit 1; }
}
# workfiles DIR: every work file in name order after a line "== NAME", CR dropped.
workfiles() {
  local f
  for f in $(cd "$1" && ls | LC_ALL=C sort); do
    printf '== %s\n' "$f"
    tr -d '\r' <"$1/$f"
  done
}
# The README's edit loop: the roof's ridge from 260 to 300.
edit() {
  sed -i 's/^0,260,0\(\r\?\)$/0,300,0\1/' tmp_house.sh/VEX_house.sh_2_1_5_215_.TXT
}
mkdir "$work/deb" && cd "$work/deb"
cp /usr/share/vorn/house.sh .
expect console.txt /usr/bin/vorn e house.sh
cmp console.txt "$src/tests/golden/house_e.console.txt"
workfiles tmp_house.sh | cmp - "$src/tests/golden/house_e.files.txt"
expect rebuild.txt /usr/bin/vorn b house.sh
test ! -s rebuild.txt && cmp house.sh /usr/share/vorn/house.sh
edit
expect rebuild.txt /usr/bin/vorn b house.sh
test "$(cmp -l /usr/share/vorn/house.sh house.sh | tr -s ' ')" = "242 4 54"
expect view.txt /usr/bin/vorn-mesh view house.sh
expect obj.txt /usr/bin/vorn-mesh obj house.sh
printf 'wrote house.sh.html\n' | cmp - view.txt
test "$(/usr/bin/vorn-mesh --version)" = "vorn-mesh $ver"
cd "$src"
# man finds each page (an installed copy under /usr/local may come first).
for page in vorn vorn-mesh; do
  man -w "$page" >/dev/null
  man -aw "$page" | grep -qxF "/usr/share/man/man1/$page.1.gz" || { echo "man -aw $page: $(man -aw "$page")"; exit 1; }
  # sed reads the whole page: head would leave zcat writing into a closed pipe.
  zcat "/usr/share/man/man1/$page.1.gz" | sed -n 1p | grep -qF "\"vorn $ver\""
done
as_root apt-get remove --purge -y -qq vorn >/dev/null
installed=0
if dpkg -s vorn >/dev/null 2>&1; then echo "vorn is still known to dpkg after the purge"; exit 1; fi
# Every file of the package is gone; of its directories only those other
# packages own are left.
while read -r p; do
  if [ -e "$p" ] || [ -L "$p" ]; then
    if [ -d "$p" ] && [ ! -L "$p" ] && dpkg-query -S "$p" >/dev/null 2>&1; then continue; fi
    echo "left after removing the package: $p"; exit 1
  fi
done <"$work/installed.txt"

echo "-- the Windows zip: one folder, its programs under Wine"
top="vorn-$ver-win64"
unzip -Z1 "$zip" | grep -v "^$top/" && { echo "entries outside $top/ (above)"; exit 1; }
unzip -q "$zip" -d "$work/zip"
dir="$work/zip/$top"
for f in vorn.exe vorn-mesh.exe vorn.html vorn-mesh.html README.txt doc/format.md LICENSE.txt house.sh \
         "vorn_io-$ver-windows-x64.zip"; do
  test -f "$dir/$f" || { echo "$(basename "$zip") lacks $top/$f"; exit 1; }
done
# The README and the documents as Windows text: every line ends with CR LF.
for f in "$dir/README.txt" "$dir"/doc/*.md; do
  if grep -qv $'\r$' "$f"; then echo "$top/${f#"$dir/"}: a line without CR LF"; exit 1; fi
done
tr -d '\r' <"$dir/README.txt" | cmp - README.md
# The add-on's zip of Windows, not the plain one: its programs of this release
# (run below).
test ! -e "$dir/vorn_io.zip"
unzip -q "$dir/vorn_io-$ver-windows-x64.zip" vorn_io/vorn.exe vorn_io/vorn-mesh.exe -d "$work/addon"
cmp "$dir/house.sh" samples/house.sh
export WINEPREFIX="$src/build-windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
mkdir -p "$WINEPREFIX"
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true
mkdir "$work/win" && cd "$work/win"
cp "$dir/house.sh" .
expect console.txt wine "$dir/vorn.exe" e house.sh
cmp console.txt "$src/tests/golden/house_e.console.txt"
workfiles tmp_house.sh | cmp - "$src/tests/golden/house_e.files.txt"
grep -q $'\r$' tmp_house.sh/VEX_house.sh_2_0_8_23_.TXT  # CR LF on Windows
expect rebuild.txt wine "$dir/vorn.exe" b house.sh
test ! -s rebuild.txt && cmp house.sh "$dir/house.sh"
edit
expect rebuild.txt wine "$dir/vorn.exe" b house.sh
test "$(cmp -l "$dir/house.sh" house.sh | tr -s ' ')" = "242 4 54"
expect view.txt wine "$dir/vorn-mesh.exe" view house.sh
expect obj.txt wine "$dir/vorn-mesh.exe" obj house.sh
# vorn-mesh.exe writes the OBJ file with CR LF line ends, as every text file it
# writes; its console text, like vorn.exe's, is the same bytes as on Linux
# (standard output is binary). The page names the VEX files with a backslash
# (written \\ in the page's script data); apart from that, the same console
# text, page and OBJ file as the Debian package's programs made.
printf 'wrote house.sh.html\n' | cmp - view.txt
sed -e 's#tmp_house\.sh\\\\#tmp_house.sh/#g' -e 's#tmp_house\.sh\\#tmp_house.sh/#g' house.sh.html |
  cmp - "$work/deb/house.sh.html"
tr -d '\r' <house.sh.obj | cmp - "$work/deb/house.sh.obj"
test "$(wine "$dir/vorn-mesh.exe" --version | tr -d '\r')" = "vorn-mesh $ver"
test "$(wine "$work/addon/vorn_io/vorn-mesh.exe" --version | tr -d '\r')" = "vorn-mesh $ver"
mkdir "$work/addon/run" && cd "$work/addon/run" && cp "$dir/house.sh" .
expect console.txt wine "$work/addon/vorn_io/vorn.exe" e house.sh
cmp console.txt "$src/tests/golden/house_e.console.txt"
cd "$src"

echo "-- package leg: $((SECONDS - started)) s"
