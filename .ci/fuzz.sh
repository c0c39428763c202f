#!/usr/bin/env bash
# Fuzzing leg: the libFuzzer harnesses (clang 14, ASan + UBSan), each run for a
# bounded time from seed corpora that the shape builder makes and, where there
# is one, the minimised corpus kept in fuzz/corpus/<harness>. Any finding
# (crash, sanitizer report, broken invariant, leak, timeout) fails the leg.
# The build, then FUZZ_SECONDS (default 45) per harness, as many harnesses at
# once as there are processors to run them on, each on a processor of its own
# (taskset): on two processors the six take three rounds, about 2.5 minutes.
# FUZZ_HARNESSES (default all six) names the ones to run, FUZZ_CPUS the
# processors (default: every one this run may use; the build takes them all).
# Each harness's line gives its inputs and its rate, inputs a second on one
# processor, and the leg ends with those lines again, one a harness. The
# fuzz build's files live in memory (fuzz/memory_files.cpp): no harness
# writes to a disk. A longer run and the refresh of a kept corpus:
# fuzz/README.md.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${VORN_CI_JOBS:-$(nproc)}"
seconds="${FUZZ_SECONDS:-45}"
harnesses="${FUZZ_HARNESSES:-extract rebuild edits mesh_vex mesh_view mesh_diff}"

# The processors: FUZZ_CPUS, or the ones this process may run on ("0-3,6"
# spelt out).
cpus=()
if [ -n "${FUZZ_CPUS:-}" ]; then
  read -r -a cpus <<<"$FUZZ_CPUS"
else
  IFS=, read -r -a ranges <<<"$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)"
  for range in "${ranges[@]}"; do
    for ((c = ${range%-*}; c <= ${range#*-}; c++)); do cpus+=("$c"); done
  done
fi
[ ${#cpus[@]} -gt 0 ] || cpus=(0)

bash .ci/install.sh

CXX=clang++-14 cmake -S . -B build-fuzz -DVORN_FUZZ=ON -DVORN_TESTS=OFF -DVORN_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j "$jobs"

work=build-fuzz/fuzz-run
rm -rf "$work"
mkdir -p "$work"
./build-fuzz/make_seeds "$work/seeds"

# fuzz HARNESS CPU: one harness's run on one processor, its files under
# $work; its status in $work/HARNESS.status.
fuzz() {
  local harness=$1 cpu=$2
  mkdir -p "$work/corpus-$harness" "$work/findings-$harness"
  # New inputs go to the first directory; the seeds and the kept corpus stay
  # as they are.
  local kept=()
  [ -d "fuzz/corpus/$harness" ] && kept=("fuzz/corpus/$harness")
  # Two frames of each allocation's and release's stack instead of 30: the
  # same findings, a third more inputs a second for the extraction. A
  # finding's input run again alone (./build-fuzz/<harness>_fuzz FILE) shows
  # the whole stacks.
  if ASAN_OPTIONS=detect_leaks=1:malloc_context_size=2 taskset -c "$cpu" \
      "./build-fuzz/${harness}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/findings-$harness/" \
      "$work/corpus-$harness" "$work/seeds/$harness" "${kept[@]}" >"$work/$harness.log" 2>&1; then
    echo 0 >"$work/$harness.status"
  else
    echo 1 >"$work/$harness.status"
  fi
}

# report HARNESS: its line, and what it found.
status=0
rates=()
report() {
  local harness=$1
  if [ "$(cat "$work/$harness.status")" != 0 ]; then
    echo "!! ${harness}_fuzz failed:"
    tail -40 "$work/$harness.log"
    status=1
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE' "$work/$harness.log" || true
  local runs rate
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$harness.log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$harness.log")
  rates+=("-- ${harness}_fuzz: ${runs:-?} inputs in ${seconds} s, ${rate:-?} a second")
  echo "${rates[-1]}"
  if ls "$work/findings-$harness"/* >/dev/null 2>&1; then
    echo "!! ${harness}_fuzz finding(s):"
    ls -l "$work/findings-$harness"
    grep -E -A30 'ERROR|invariant broken|deadly signal' "$work/$harness.log" | head -60
    status=1
  fi
}

# Rounds of as many harnesses as there are processors.
round=()
run_round() {
  [ ${#round[@]} -gt 0 ] || return 0
  local i
  for i in "${!round[@]}"; do
    echo "-- ${round[$i]}_fuzz for ${seconds}s on processor ${cpus[$i]}"
    fuzz "${round[$i]}" "${cpus[$i]}" &
  done
  wait
  for i in "${!round[@]}"; do report "${round[$i]}"; done
  round=()
}
for harness in $harnesses; do
  [ -x "build-fuzz/${harness}_fuzz" ] || continue
  round+=("$harness")
  [ ${#round[@]} -lt ${#cpus[@]} ] || run_round
done
run_round

echo "-- inputs and rates, on one processor each:"
printf '%s\n' "${rates[@]}"
exit "$status"
