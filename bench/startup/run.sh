#!/usr/bin/env bash
# Start-up benchmark: MirrowVPN, against the local fakes as the demo starts them (answering at once), timed in
# one run beside two yardsticks of its size that end after their first frame (bench/startup/yardstick_window.cpp):
# a window showing one word in a QLabel ("label"), and the same window after linking and touching what the
# program needs before its first frame, Qt Network, Qt D-Bus, OpenSSL and libApp.so ("floor"). The program is
# timed twice a round:
#  - to the first painted frame of its root view (the loading page), and the work put off until then;
#  - to a ready home screen: shown with the chosen region's name and a connect button that takes a tap, and
#    the work put off until its first frame.
# Both time a returning user. Prints the medians of wall time, CPU time and peak memory and the ratios of the
# program's to each yardstick's, then the program's idle memory and CPU over IDLE_SECONDS (60 by default).
# Measure an optimised build (the Release build the test command makes); a debug build's dynamic loading and
# start say little about the product's.
#
#   bash bench/startup/run.sh [build folder]      RUNS=31 IDLE_SECONDS=60 FIRST_START=0
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${RUNS:-31}
idle_seconds=${IDLE_SECONDS:-60}
for needed in "$build/bundle/Contents/MacOS/MirrowVPN" "$build/bin/fake-service" "$build/bin/fake-helper" \
  "$build/bin/startup_label_window" "$build/bin/startup_floor_window" "$build/bin/startup_process_pair" "$build/bin/startup_seed_returning_user"; do
  [ -x "$needed" ] || { echo "startup bench: build $needed first" >&2; exit 1; }
done

# The program runs from a bundle of the run's own that names the fake helper (`startup_program`).
source bench/startup/fakes.sh
start_startup_fakes "$build" "$work"

# A returning user has run the program before (the privacy consent given, a region chosen), since the timed
# runs end early. FIRST_START=1 times the first frame of a first start instead: folders in which the program
# never got past its first frame, so nothing it keeps for later is there.
if [ "${FIRST_START:-0}" != 1 ]; then
  agree_to_privacy_policy
  run_until_ready "$startup_program" "$work/earlier-run.log"
  seed_returning_user "$build"
fi

# Each round runs the program to its first frame, to its ready home screen (not on a first start: it stops
# at the privacy consent) and both yardsticks; the programs' own lines would come between the figures.
label=(--yardstick label "$build/bin/startup_label_window")
floor=(--yardstick floor "$build/bin/startup_floor_window" --app "$(dirname "$startup_program")")
timed=(--run first-frame MIRROW_BENCH_EXIT_AFTER_FIRST_FRAME=1 "$startup_program")
[ "${FIRST_START:-0}" = 1 ] || timed+=(--run ready-home MIRROW_BENCH_EXIT_WHEN_HOME_READY=1 "$startup_program")
echo "start-up of MirrowVPN against the label and floor windows ($runs rounds)"
"$build/bin/startup_process_pair" --runs "$runs" "${timed[@]}" "${label[@]}" "${floor[@]}" \
  2>"$work/runs.log" | grep -v "^MirrowVPN\|^label window\|^floor window" || { tail -5 "$work/runs.log" >&2; exit 1; }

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
"$startup_program" >"$work/program.log" 2>&1 &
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
