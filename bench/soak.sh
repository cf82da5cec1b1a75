#!/usr/bin/env bash
# Soak run: the whole program against the fakes for MINUTES (120 by default), the background job, the
# configuration refresh's ticks and the home screen's status timer on short periods, connecting,
# disconnecting and opening pages in a loop (bench/soak.cpp). A run that dies (a signal, or an exit the
# program did not choose) counts as a crash and is started again for the time that is left. Prints the
# crashes (aim: 0), resident memory, open file descriptors and threads at the start and at the end of each
# run, and every SAMPLE_MINUTES (10) what they are as it goes.
#
#   bash bench/soak.sh [build folder]     MINUTES=120 SAMPLE_MINUTES=10 JOB_PERIOD_MS=5000
#                                          CONFIG_TICK_MS=5000 STATUS_MS=5000
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
minutes=${MINUTES:-120}
program="$build/soak-bundle/Contents/MacOS/soak"
[ -x "$program" ] || { echo "soak: build the soak target first (cmake --build $build --target soak)" >&2; exit 1; }
source scripts/runtime-dir.sh
use_private_runtime_dir "$build"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

crashes=0
failures=0
started=$(date +%s)
while :; do
  left=$(awk -v m="$minutes" -v s="$started" -v n="$(date +%s)" 'BEGIN { printf "%.2f", m - (n - s) / 60 }')
  awk -v l="$left" 'BEGIN { exit !(l > 0.2) }' || break
  status=0
  "$program" --minutes="$left" --sample-minutes="${SAMPLE_MINUTES:-10}" --job-period-ms="${JOB_PERIOD_MS:-5000}" \
    --config-tick-ms="${CONFIG_TICK_MS:-5000}" --status-ms="${STATUS_MS:-5000}" 2>"$build/soak-stderr.log" |
    grep --line-buffered '^soak ' || status=${PIPESTATUS[0]}
  if [ "$status" -ge 128 ]; then
    crashes=$((crashes + 1))
    echo "soak: crash (signal $((status - 128))) after $(awk -v s="$started" -v n="$(date +%s)" 'BEGIN { printf "%.1f", (n - s) / 60 }') minutes; last lines:"
    tail -5 "$build/soak-stderr.log"
    continue
  fi
  if [ "$status" -ne 0 ]; then
    failures=$((failures + 1))
    echo "soak: the run stopped (exit $status):"
    grep '^soak:' "$build/soak-stderr.log" | tail -3
  fi
  break
done
echo "soak: crashes=$crashes failed_runs=$failures minutes=$minutes"
[ "$crashes" -eq 0 ] && [ "$failures" -eq 0 ]
