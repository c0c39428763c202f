#!/usr/bin/env bash
# CI leg: a quick, small-size run of the benchmark so it keeps working. It
# prints the table and never judges the times (CI machines vary). About 20 s.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/install.sh
bash bench/run.sh --quick
