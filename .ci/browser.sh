#!/usr/bin/env bash
# The browser leg: the pages of vorn-mesh view and vorn-mesh diff for the
# sample, the twelve blocks, the largest grid and sixteen of them (a million
# vertices), written by the
# installed tools and checked in headless chromium (tests/browser). With
# VORN_SHOTS=DIR the page screenshots of the documents are written there too;
# with VORN_PAGE_BENCH=1 the page benchmark (sizes, time to interactive,
# frames a second) runs after the checks.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/leg.sh

(cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)

echo "-- the pages, written by the installed tools"
build/vorn_mesh_fixtures "$work/pages"
# A million vertices: sixteen sheets of the largest grid.
build/vorn_benchgen sheets "$work/pages/million.sh" 16
(
  cd "$work/pages"
  for shape in house blocks grid million; do
    "$bin/vorn" e "$shape.sh" >/dev/null
    "$bin/vorn-mesh" view "$shape.sh" >/dev/null
  done
  # moves.txt: "BEFORE AFTER", then the moved vertices, a blank line after.
  while read -r before after; do
    "$bin/vorn-mesh" diff "$before" "$after" >/dev/null
  done < <(awk 'NF == 2 && $1 ~ /\.sh$/' moves.txt)
  # The preview of a hand edit: the roof's apex raised in its VEX file.
  mkdir preview
  cp house.sh preview/
  cd preview
  "$bin/vorn" e house.sh >/dev/null
  printf -- '-110,150,-110\n110,150,-110\n110,150,110\n-110,150,110\n0,300,0\n' > tmp_house.sh/VEX_house.sh_2_1_5_215_.TXT
  "$bin/vorn-mesh" diff house.sh >/dev/null
  # An edit whose bytes make a block header: vertex 0 of the house as 5,130,1.
  cd ..
  mkdir preview-header
  cp house.sh preview-header/
  cd preview-header
  "$bin/vorn" e house.sh >/dev/null
  sed -i '1s/.*/5,130,1/' tmp_house.sh/VEX_house.sh_2_0_8_23_.TXT
  "$bin/vorn-mesh" diff house.sh >/dev/null
)

echo "-- ESLint: each file of the page's script, the script of a page (the files joined), the tests' scripts"
node tests/browser/lint.js "$work/pages/house.sh.html"

echo "-- the pages in headless chromium"
VORN_BIN="$bin" VORN_PAGES="$work/pages" timeout 900 node --test --test-reporter=tap tests/browser/pages.test.js
if [ -n "${VORN_SHOTS:-}" ]; then
  timeout 300 node tests/browser/shots.js "$work/pages" "$VORN_SHOTS"
fi
if [ "${VORN_PAGE_BENCH:-0}" = 1 ]; then
  timeout 600 node tests/browser/bench.js "$work/pages"
fi
printf -- '-- browser leg: %.0f s\n' "$(python3 -c "print($(date +%s.%N) - $leg_start)")"
