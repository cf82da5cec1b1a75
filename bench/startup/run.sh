#!/usr/bin/env bash
# Start-up benchmark: MirrowVPN, against the local fakes as the demo starts them, to the first painted frame
# of its root view, paired in one run against a bare Qt Widgets window of the same size that ends after its
# first frame. Prints the medians and ratios of wall time, CPU time and peak memory, then the program's idle
# memory and CPU over IDLE_SECONDS (60 by default). Measure an optimised build (the Release build the
# test command makes); a debug build's dynamic loading and start say little about the product's.
#
#   bash bench/startup/run.sh [build folder]      RUNS=15 IDLE_SECONDS=60 FIRST_START=0
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${RUNS:-15}
idle_seconds=${IDLE_SECONDS:-60}
bundle="$build/bundle/Contents"
for needed in "$bundle/MacOS/MirrowVPN" "$build/bin/fake-service" "$build/bin/startup_bare_window" \
  "$build/bin/startup_process_pair"; do
  [ -x "$needed" ] || { echo "startup bench: build $needed first" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

wait_for() {
  for _ in $(seq 100); do grep -q "$2" "$1" && return 0; sleep 0.1; done
  echo "startup bench: $(basename "$1" .log) did not start" >&2
  cat "$1" >&2
  exit 1
}

"$build/bin/fake-service" --port 0 >"$work/service.log" 2>&1 &
pids+=($!)
wait_for "$work/service.log" "listening on"
export MIRROW_FAKE_SERVICE_URL=$(sed -n 's/.*listening on //p' "$work/service.log" | head -n 1)

mkdir -m 700 -p "$work/helper-run" "$work/helper-install" "$work/run" "$work/home"
export MIRROW_HELPER_SOCKET_DIR="$work/helper-run" MIRROW_HELPER_INSTALL_DIR="$work/helper-install"
export MIRROW_HELPER_PEER_UID="$(id -u)"
helper="${FAKE_HELPER:-$build/bin/fake-helper}"
[ -x "$helper" ] || helper="$bundle/Library/LaunchServices/com.brindwell.app.helper"
"$helper" --socket-dir "$work/helper-run" >"$work/helper.log" 2>&1 &
pids+=($!)
wait_for "$work/helper.log" "listening on"

# The program's own folders, the same for every run.
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
export XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/run"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

# A returning user has run the program before: one whole start, left to finish what follows its first frame
# (its secure values written, the splash pictures kept for the next start), since the timed runs end at their
# first frames. FIRST_START=1 times a first start instead: folders in which the program never got past its
# first frame, so nothing it keeps for later is there.
if [ "${FIRST_START:-0}" != 1 ]; then
  "$bundle/MacOS/MirrowVPN" >"$work/earlier-run.log" 2>&1 &
  earlier=$!
  pids+=($earlier)
  wait_for "$work/earlier-run.log" "MirrowVPN: ready"
  sleep 2
  kill "$earlier" 2>/dev/null || true
  wait "$earlier" 2>/dev/null || true
fi

echo "start-up to the first frame, A = MirrowVPN, B = bare window ($runs runs each)"
MIRROW_BENCH_EXIT_AFTER_FIRST_FRAME=1 "$build/bin/startup_process_pair" --runs "$runs" \
  --a "$bundle/MacOS/MirrowVPN" --b "$build/bin/startup_bare_window"

# Idle: the program after its start, left alone (IDLE_SECONDS=0 leaves it out).
[ "$idle_seconds" -gt 0 ] || exit 0
"$bundle/MacOS/MirrowVPN" >"$work/program.log" 2>&1 &
program=$!
pids+=($program)
wait_for "$work/program.log" "MirrowVPN: ready"
sleep 2
ticks=$(getconf CLK_TCK)
cpu_of() { awk '{print $14 + $15}' "/proc/$program/stat"; }
before=$(cpu_of)
sleep "$idle_seconds"
after=$(cpu_of)
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$program/status")
awk -v b="$before" -v a="$after" -v t="$ticks" -v s="$idle_seconds" -v r="$rss" 'BEGIN {
  printf "idle over %d s: cpu %.2f %% of a core, rss %.1f MB\n", s, (a - b) / t / s * 100, r / 1024 }'
