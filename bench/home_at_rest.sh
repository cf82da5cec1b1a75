#!/usr/bin/env bash
# The home screen at rest against two idle windows of the same size, run side by side (so all see the same
# load): MirrowVPN started against the local fakes as the demo starts them, its user having agreed to the
# privacy policy so it rests on the home screen, and the yardsticks of bench/startup (with --stay): the label
# window, and the floor window, which has loaded and touched the libraries the program needs before its first
# frame. After SETTLE_SECONDS (10) each is left alone for IDLE_SECONDS (20); then its resident memory (VmRSS),
# its resident peak (VmHWM), its CPU over the idle span and the shared objects it maps are read. Prints each
# run and the medians and ratios over RUNS runs (3). Aims: resident memory within 1.2x the floor window's;
# idle CPU under 0.1 % of a core. LIST_LIBRARIES=1 also lists the shared objects the program maps that the
# floor window does not.
#
#   bash bench/home_at_rest.sh [build folder]      RUNS=3 SETTLE_SECONDS=10 IDLE_SECONDS=20 LIST_LIBRARIES=0
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${RUNS:-3}
settle=${SETTLE_SECONDS:-10}
idle_seconds=${IDLE_SECONDS:-20}
program="$build/bundle/Contents/MacOS/MirrowVPN"
label="$build/bin/startup_label_window"
floor="$build/bin/startup_floor_window"
for needed in "$program" "$label" "$floor" "$build/bin/fake-service" "$build/bin/fake-helper"; do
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
names=(home label floor)
for run in $(seq "$runs"); do
  "$program" >"$work/home.log" 2>&1 &
  started=($!)
  "$label" --stay >"$work/label.log" 2>&1 &
  started+=($!)
  "$floor" --stay --app "$(dirname "$program")" >"$work/floor.log" 2>&1 &
  started+=($!)
  pids+=("${started[@]}")
  wait_for "$work/home.log" "MirrowVPN: ready" || exit 1
  wait_for "$work/label.log" "label window: ready" || exit 1
  wait_for "$work/floor.log" "floor window: ready" || exit 1
  sleep "$settle"
  before=(); for pid in "${started[@]}"; do before+=("$(cpu_of "$pid")"); done
  sleep "$idle_seconds"
  line=""
  for i in 0 1 2; do
    pid=${started[$i]}
    objects_of "$pid" >"$work/${names[$i]}.objects"
    line+="$(kb_of "$pid" VmRSS) $(kb_of "$pid" VmHWM) $(($(cpu_of "$pid") - before[i])) $(wc -l <"$work/${names[$i]}.objects") "
  done
  echo "$line" >>"$results"
  kill "${started[@]}" 2>/dev/null || true
  wait "${started[@]}" 2>/dev/null || true
done

awk -v t="$ticks" -v s="$idle_seconds" '
  BEGIN { split("home label floor", name, " ") }
  { for (i = 1; i <= 12; i++) v[i, NR] = $i
    printf "run %d:", NR
    for (w = 0; w < 3; w++)
      printf "%s %s rss %.1f MB peak %.1f MB cpu %.3f %% objects %d", w ? " |" : "", name[w + 1],
        $(4 * w + 1) / 1024, $(4 * w + 2) / 1024, $(4 * w + 3) / t / s * 100, $(4 * w + 4)
    printf "\n" }
  function median(i,   n, k, a, j, x) {
    n = NR; for (k = 1; k <= n; k++) a[k] = v[i, k] + 0
    for (k = 2; k <= n; k++) { x = a[k]; for (j = k - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
  END {
    for (w = 0; w < 3; w++)
      printf "median: %s rss %.1f MB, peak %.1f MB, idle cpu %.3f %% of a core, %d shared objects\n", name[w + 1],
        median(4 * w + 1) / 1024, median(4 * w + 2) / 1024, median(4 * w + 3) / t / s * 100, median(4 * w + 4)
    printf "ratio home/floor: rss %.2fx, peak %.2fx (aim: rss at most 1.2x)\n", median(1) / median(9), median(2) / median(10)
    printf "ratio home/label: rss %.2fx, peak %.2fx\n", median(1) / median(5), median(2) / median(6) }' "$results"
if [ "${LIST_LIBRARIES:-0}" = 1 ]; then
  echo "shared objects the program maps and the floor window does not:"
  comm -23 "$work/home.objects" "$work/floor.objects" | sed 's/^/  /'
fi
