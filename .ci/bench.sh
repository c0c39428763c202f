#!/usr/bin/env bash
# CI leg: a quick, small-size run of the benchmarks (vorn's, then vorn-mesh's)
# so they keep working. It prints the tables and never judges the times (CI
# machines vary). About 20 s.
#
# After .ci/run's Release build the benchmarks build in its tree,
# build-release/ (BENCH_BUILD, unless set): the same Release programs, made
# already, where a tree of their own would compile every source once more.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/install.sh
if [ -z "${BENCH_BUILD:-}" ] && [ -f build-release/CMakeCache.txt ]; then
  export BENCH_BUILD="$PWD/build-release"
else
  export CCACHE_READONLY=1  # a build without -Werror writes nothing to .ci/run's cache
fi
bash bench/run.sh --quick
bash bench/mesh.sh --quick
