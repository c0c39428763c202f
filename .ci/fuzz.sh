#!/usr/bin/env bash
# Fuzzing leg: the libFuzzer harnesses (clang 14, ASan + UBSan), each run for a
# bounded time from seed corpora that the shape builder makes and, where there
# is one, the minimised corpus kept in fuzz/corpus/<harness>. Any finding
# (crash, sanitizer report, broken invariant, leak, timeout) fails the leg.
# About 5 minutes: the build, then FUZZ_SECONDS (default 45) per harness;
# FUZZ_HARNESSES (default all six) names the ones to run, FUZZ_CPU the one
# processor they run on (taskset; the build takes them all). Each prints its
# rate, inputs a second on one core. The vorn-mesh harnesses write their
# files in a directory of this run's own (in /dev/shm when there is one: a
# memory file system; the fuzz build syncs nothing to disk). A longer run and
# the refresh of a kept corpus: fuzz/README.md.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${VORN_CI_JOBS:-$(nproc)}"
seconds="${FUZZ_SECONDS:-45}"
harnesses="${FUZZ_HARNESSES:-extract rebuild edits mesh_vex mesh_view mesh_diff}"
pin=()
[ -n "${FUZZ_CPU:-}" ] && pin=(taskset -c "$FUZZ_CPU")

bash .ci/install.sh

CXX=clang++-14 cmake -S . -B build-fuzz -DVORN_FUZZ=ON -DVORN_TESTS=OFF -DVORN_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j "$jobs"

work=build-fuzz/fuzz-run
rm -rf "$work"
mkdir -p "$work"
./build-fuzz/make_seeds "$work/seeds"

status=0
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
TMPDIR=$(mktemp -d "$shm/vorn-fuzz.XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT

for harness in $harnesses; do
  [ -x "build-fuzz/${harness}_fuzz" ] || continue
  echo "-- ${harness}_fuzz for ${seconds}s"
  mkdir -p "$work/corpus-$harness" "$work/findings-$harness"
  # New inputs go to the first directory; the seeds and the kept corpus stay
  # as they are.
  kept=()
  [ -d "fuzz/corpus/$harness" ] && kept=("fuzz/corpus/$harness")
  # Two frames of each allocation's and release's stack instead of 30: the
  # same findings, a third more inputs a second for the extraction. A
  # finding's input run again alone (./build-fuzz/<harness>_fuzz FILE) shows
  # the whole stacks.
  if ! ASAN_OPTIONS=detect_leaks=1:malloc_context_size=2 "${pin[@]}" "./build-fuzz/${harness}_fuzz" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/findings-$harness/" \
      "$work/corpus-$harness" "$work/seeds/$harness" "${kept[@]}" >"$work/$harness.log" 2>&1; then
    echo "!! ${harness}_fuzz failed:"
    tail -40 "$work/$harness.log"
    status=1
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE' "$work/$harness.log" || true
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$harness.log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$harness.log")
  echo "-- ${harness}_fuzz: ${runs:-?} inputs in ${seconds} s, ${rate:-?} a second"
  if ls "$work/findings-$harness"/* >/dev/null 2>&1; then
    echo "!! ${harness}_fuzz finding(s):"
    ls -l "$work/findings-$harness"
    grep -E -A30 'ERROR|invariant broken|deadly signal' "$work/$harness.log" | head -60
    status=1
  fi
done
exit "$status"
