#!/usr/bin/env bash
# CI leg: a quick, small-size run of the benchmark so it keeps working. It
# prints the table and never judges the times (CI machines vary). About 10 s.
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
command -v xxd >/dev/null || missing+=(xxd)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi
bash bench/run.sh --quick
