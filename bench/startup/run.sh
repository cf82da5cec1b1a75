#!/usr/bin/env bash
# Start-up benchmark: MirrowVPN, against the local fakes as the demo starts them (answering at once), paired
# in one run against a bare Qt Widgets window of the same size that ends after its first frame:
#  - to the first painted frame of its root view (the loading page), and the work put off until then;
#  - to a ready home screen: shown with the chosen region's name and a connect button that takes a tap, and
#    the work put off until its first frame.
# Both time a returning user. Prints the medians and ratios of wall time, CPU time and peak memory, then the
# program's idle memory and CPU over IDLE_SECONDS (60 by default). Measure an optimised build (the Release
# build the test command makes); a debug build's dynamic loading and start say little about the product's.
#
#   bash bench/startup/run.sh [build folder]      RUNS=31 IDLE_SECONDS=60 FIRST_START=0
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${RUNS:-31}
idle_seconds=${IDLE_SECONDS:-60}
bundle="$build/bundle/Contents"
for needed in "$bundle/MacOS/MirrowVPN" "$build/bin/fake-service" "$build/bin/startup_bare_window" \
  "$build/bin/startup_process_pair" "$build/bin/startup_seed_returning_user"; do
  [ -x "$needed" ] || { echo "startup bench: build $needed first" >&2; exit 1; }
done

source bench/startup/fakes.sh
start_startup_fakes "$build" "$work"

# A returning user has run the program before (the privacy consent given, a region chosen), since the timed
# runs end early. FIRST_START=1 times the first frame of a first start instead: folders in which the program
# never got past its first frame, so nothing it keeps for later is there.
if [ "${FIRST_START:-0}" != 1 ]; then
  agree_to_privacy_policy
  run_until_ready "$bundle/MacOS/MirrowVPN" "$work/earlier-run.log"
  seed_returning_user "$build"
fi

# The program's own lines (and the bare window's) would come between the figures.
echo "start-up to the first frame, A = MirrowVPN, B = bare window ($runs runs each)"
MIRROW_BENCH_EXIT_AFTER_FIRST_FRAME=1 "$build/bin/startup_process_pair" --runs "$runs" \
  --a "$bundle/MacOS/MirrowVPN" --b "$build/bin/startup_bare_window" 2>/dev/null | grep -v "^MirrowVPN\|^bare window"

if [ "${FIRST_START:-0}" != 1 ]; then
  echo "start-up to a ready home screen, A = MirrowVPN, B = bare window ($runs runs each)"
  MIRROW_BENCH_EXIT_WHEN_HOME_READY=1 "$build/bin/startup_process_pair" --runs "$runs" \
    --a "$bundle/MacOS/MirrowVPN" --b "$build/bin/startup_bare_window" 2>"$work/home-runs.log" |
    grep -v "^MirrowVPN\|^bare window" || { tail -5 "$work/home-runs.log" >&2; exit 1; }
fi

# Idle: the program after its start, left alone (IDLE_SECONDS=0 leaves it out), on the home screen: the
# benchmark's user has agreed to the privacy policy (without it the program rests on the privacy dialog).
[ "$idle_seconds" -gt 0 ] || exit 0
prefs="$XDG_CONFIG_HOME/Quenlark/MirrowVPN/preferences.json"
if [ -s "$prefs" ]; then
  grep -q '"privacyPolicyAgreed"' "$prefs" ||
    sed -i '1s/^{$/{\n    "privacyPolicyAgreed": {"type": "bool", "value": true},/' "$prefs"
else
  mkdir -p "$(dirname "$prefs")"
  printf '{"privacyPolicyAgreed": {"type": "bool", "value": true}}\n' >"$prefs"
fi
"$bundle/MacOS/MirrowVPN" >"$work/program.log" 2>&1 &
program=$!
pids+=($program)
wait_for "$work/program.log" "MirrowVPN: ready" || exit 1
sleep 2
ticks=$(getconf CLK_TCK)
cpu_of() { awk '{print $14 + $15}' "/proc/$program/stat"; }
before=$(cpu_of)
sleep "$idle_seconds"
after=$(cpu_of)
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$program/status")
awk -v b="$before" -v a="$after" -v t="$ticks" -v s="$idle_seconds" -v r="$rss" 'BEGIN {
  printf "idle over %d s: cpu %.2f %% of a core, rss %.1f MB\n", s, (a - b) / t / s * 100, r / 1024 }'
