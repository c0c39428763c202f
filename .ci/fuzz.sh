#!/usr/bin/env bash
# Fuzzing leg: the libFuzzer harnesses (clang 14, ASan + UBSan), each run for a
# bounded time from seed corpora that the shape builder makes. Any finding
# (crash, sanitizer report, broken invariant, leak, timeout) fails the leg.
# About 3.5 minutes: the build, then FUZZ_SECONDS (default 60) per harness.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${VORN_CI_JOBS:-$(nproc)}"
seconds="${FUZZ_SECONDS:-60}"

bash .ci/install.sh

CXX=clang++-14 cmake -S . -B build-fuzz -DVORN_FUZZ=ON -DVORN_TESTS=OFF -DVORN_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j "$jobs"

work=build-fuzz/fuzz-run
rm -rf "$work"
mkdir -p "$work"
./build-fuzz/make_seeds "$work/seeds"

status=0
for harness in extract rebuild edits; do
  [ -x "build-fuzz/${harness}_fuzz" ] || continue
  echo "-- ${harness}_fuzz for ${seconds}s"
  mkdir -p "$work/corpus-$harness" "$work/findings-$harness"
  # New inputs go to the first directory; the seeds stay as made.
  if ! ASAN_OPTIONS=detect_leaks=1 "./build-fuzz/${harness}_fuzz" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/findings-$harness/" \
      "$work/corpus-$harness" "$work/seeds/$harness" >"$work/$harness.log" 2>&1; then
    echo "!! ${harness}_fuzz failed:"
    tail -40 "$work/$harness.log"
    status=1
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|average_exec_per_sec)' "$work/$harness.log" || true
  if ls "$work/findings-$harness"/* >/dev/null 2>&1; then
    echo "!! ${harness}_fuzz finding(s):"
    ls -l "$work/findings-$harness"
    grep -E -A30 'ERROR|invariant broken|deadly signal' "$work/$harness.log" | head -60
    status=1
  fi
done
exit "$status"
