#!/usr/bin/env bash
# CI leg: a quick, small-size run of the benchmarks (vorn's, then vorn-mesh's)
# so they keep working. It prints the tables and never judges the times (CI
# machines vary). About 20 s.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/install.sh
bash bench/run.sh --quick
bash bench/mesh.sh --quick
