#!/usr/bin/env bash
# Regenerates doc/mesh-view.png, the page `vorn-mesh view` draws of the
# shipped sample, rendered by a headless chromium (apt-get install chromium).
# Run from anywhere: bash doc/make-mesh-view.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target vorn vorn-mesh >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/samples/house.sh" "$work/"
(cd "$work" && "$root/build/vorn" e house.sh >/dev/null && "$root/build/vorn-mesh" view house.sh >/dev/null)
flags=(--headless --disable-gpu --disable-background-networking --no-first-run --disable-component-update
       --disable-sync --hide-scrollbars --window-size=1000,1010)
if [ "$(id -u)" = 0 ]; then flags+=(--no-sandbox); fi
chromium "${flags[@]}" --user-data-dir="$work/profile" --screenshot="$root/doc/mesh-view.png" \
  "file://$work/house.sh.html" >/dev/null 2>&1
echo "wrote doc/mesh-view.png"
