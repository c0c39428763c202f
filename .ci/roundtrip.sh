#!/usr/bin/env bash
# The round-trip leg: the OBJ of the sample and of built fixtures (thirteen
# blocks with loose vertices and lists of one and two vertices, a
# 65535-vertex block) goes through Debian's Blender (headless, both OBJ
# importers and exporters, the settings of doc/obj.md and the usual mistakes) and
# through assimp's converters; vex must then either recover it exactly or
# refuse it with nothing written (.ci/roundtrip_cases.py holds the cases).
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/leg.sh
blender --version | head -n 1
echo "assimp $(assimp version 2>/dev/null | grep -i -m 1 'version' || true)"

build/vorn_mesh_fixtures "$work/fx"
# Every tool run is bounded by a timeout inside; the whole leg by this one.
timeout 900 python3 .ci/roundtrip_cases.py "$work/inst/bin" "$work/fx" "$work/cases"
printf -- '-- roundtrip leg: %.0f s\n' "$(python3 -c "print($(date +%s.%N) - $leg_start)")"
