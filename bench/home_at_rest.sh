#!/usr/bin/env bash
# The home screen at rest against an idle Qt Widgets window of the same size, run side by side (paired, so
# both see the same load): MirrowVPN started against the local fakes as the demo starts them, its user having
# agreed to the privacy policy so it rests on the home screen, and the bare window of bench/startup (with --stay)
# as the idle window. After SETTLE_SECONDS
# (10) each is left alone for IDLE_SECONDS (20); then its resident memory (VmRSS), its resident peak (VmHWM),
# its CPU over the idle span and the shared objects it maps are read. Prints each run and the medians and
# ratios over RUNS runs (3). Aims: resident and peak within 1.5x the idle window; idle CPU under 0.1 % of a
# core. LIST_LIBRARIES=1 also lists the shared objects the program maps that the idle window does not.
#
#   bash bench/home_at_rest.sh [build folder]      RUNS=3 SETTLE_SECONDS=10 IDLE_SECONDS=20 LIST_LIBRARIES=0
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${RUNS:-3}
settle=${SETTLE_SECONDS:-10}
idle_seconds=${IDLE_SECONDS:-20}
program="$build/bundle/Contents/MacOS/MirrowVPN"
window="$build/bin/startup_bare_window"
for needed in "$program" "$window" "$build/bin/fake-service" "$build/bin/fake-helper"; do
  [ -x "$needed" ] || { echo "home at rest: build $needed first" >&2; exit 1; }
done

source bench/startup/fakes.sh
start_startup_fakes "$build" "$work"
# The program of the run's bundle, which names the fake helper.
program=$startup_program
# The benchmark's user has agreed, so the program rests on the home screen rather than on the privacy dialog.
prefs_dir="$XDG_CONFIG_HOME/Quenlark/MirrowVPN"
mkdir -p "$prefs_dir"
printf '{"privacyPolicyAgreed": {"type": "bool", "value": true}}\n' >"$prefs_dir/preferences.json"
run_until_ready "$program" "$work/earlier-run.log"

ticks=$(getconf CLK_TCK)
cpu_of() { awk '{print $14 + $15}' "/proc/$1/stat"; }
kb_of() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status"; }
objects_of() { awk '$6 ~ /\.so/ {print $6}' "/proc/$1/maps" | sort -u; }

results="$work/results"
: >"$results"
for run in $(seq "$runs"); do
  "$program" >"$work/program.log" 2>&1 &
  a=$!
  pids+=($a)
  "$window" --stay >"$work/window.log" 2>&1 &
  b=$!
  pids+=($b)
  wait_for "$work/program.log" "MirrowVPN: ready" || exit 1
  wait_for "$work/window.log" "bare window: ready" || exit 1
  sleep "$settle"
  a0=$(cpu_of $a); b0=$(cpu_of $b)
  sleep "$idle_seconds"
  a1=$(cpu_of $a); b1=$(cpu_of $b)
  objects_of $a >"$work/a.objects"
  objects_of $b >"$work/b.objects"
  printf '%s %s %s %s %s %s %s %s\n' \
    "$(kb_of $a VmRSS)" "$(kb_of $a VmHWM)" "$((a1 - a0))" "$(wc -l <"$work/a.objects")" \
    "$(kb_of $b VmRSS)" "$(kb_of $b VmHWM)" "$((b1 - b0))" "$(wc -l <"$work/b.objects")" >>"$results"
  kill $a $b 2>/dev/null || true
  wait $a $b 2>/dev/null || true
done

awk -v t="$ticks" -v s="$idle_seconds" '
  { for (i = 1; i <= 8; i++) v[i, NR] = $i
    printf "run %d: home rss %.1f MB peak %.1f MB cpu %.3f %% objects %d | window rss %.1f MB peak %.1f MB cpu %.3f %% objects %d\n",
      NR, $1 / 1024, $2 / 1024, $3 / t / s * 100, $4, $5 / 1024, $6 / 1024, $7 / t / s * 100, $8 }
  function median(i,   n, k, a, j, x) {
    n = NR; for (k = 1; k <= n; k++) a[k] = v[i, k] + 0
    for (k = 2; k <= n; k++) { x = a[k]; for (j = k - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
  END {
    printf "median: home rss %.1f MB, peak %.1f MB, idle cpu %.3f %% of a core, %d shared objects\n",
      median(1) / 1024, median(2) / 1024, median(3) / t / s * 100, median(4)
    printf "median: window rss %.1f MB, peak %.1f MB, idle cpu %.3f %% of a core, %d shared objects\n",
      median(5) / 1024, median(6) / 1024, median(7) / t / s * 100, median(8)
    printf "ratio home/window: rss %.2fx, peak %.2fx (aim: at most 1.5x)\n", median(1) / median(5), median(2) / median(6) }' "$results"
if [ "${LIST_LIBRARIES:-0}" = 1 ]; then
  echo "shared objects the program maps and the idle window does not:"
  comm -23 "$work/a.objects" "$work/b.objects" | sed 's/^/  /'
fi
