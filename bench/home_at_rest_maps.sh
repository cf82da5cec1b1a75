#!/usr/bin/env bash
# Where the home screen's resident memory at rest lies: the program started against the local fakes as
# bench/home_at_rest.sh starts it, left SETTLE_SECONDS (15) on its home screen, then its /proc/PID/smaps read
# mapping by mapping. Prints the resident and anonymous kilobytes of each shared object (its mappings summed),
# of the main heap, and of each anonymous mapping of 256 KB or more (thread arenas, large blocks, stacks),
# largest first, then the totals and the thread count. WINDOW=1 reads the floor window of bench/startup
# instead. HEAPTRACK=1 runs the program under heaptrack and ends it at rest, so `heaptrack_print` of the
# file it names shows what was live (its "leaked" figures) on the resting home screen. HOLD_SECONDS keeps the
# process that long after the listing, for a closer look (gdb, /proc).
#
#   bash bench/home_at_rest_maps.sh [build folder]      SETTLE_SECONDS=15 WINDOW=0 HEAPTRACK=0 HOLD_SECONDS=
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
settle=${SETTLE_SECONDS:-15}
for needed in "$build/bundle/Contents/MacOS/MirrowVPN" "$build/bin/startup_floor_window" "$build/bin/fake-service" \
  "$build/bin/fake-helper"; do
  [ -x "$needed" ] || { echo "home at rest maps: build $needed first" >&2; exit 1; }
done

source bench/startup/fakes.sh
start_startup_fakes "$build" "$work"
program=$startup_program
# The user has agreed, so the program rests on the home screen, as in bench/home_at_rest.sh.
agree_to_privacy_policy
run_until_ready "$program" "$work/earlier-run.log"

if [ "${WINDOW:-0}" = 1 ]; then
  "$build/bin/startup_floor_window" --stay --app "$(dirname "$program")" >"$work/program.log" 2>&1 &
  pid=$!
  ready="floor window: ready"
elif [ "${HEAPTRACK:-0}" = 1 ]; then
  out="${HEAPTRACK_OUTPUT:-$(cd "$build" && pwd)/heaptrack.home-at-rest}"
  # The launcher becomes MirrowVPNHost by exec, which heaptrack does not follow: it runs that one directly.
  program="$(dirname "$program")/MirrowVPNHost"
  heaptrack -o "$out" "$program" >"$work/program.log" 2>&1 &
  pid=$!
  ready="MirrowVPN: ready"
else
  "$program" >"$work/program.log" 2>&1 &
  pid=$!
  ready="MirrowVPN: ready"
fi
pids+=($pid)
wait_for "$work/program.log" "$ready" || exit 1
sleep "$settle"

if [ "${HEAPTRACK:-0}" = 1 ]; then
  # heaptrack runs the program as its child; the program is the one that printed the ready line.
  target=$(pgrep -f "^$program" | head -n 1)
  echo "ending $target; heaptrack's log:"
  # Killed outright, so nothing is freed on the way out: what heaptrack counts as leaked was live at rest.
  kill -KILL "$target"
  wait "$pid" 2>/dev/null || true
  sed 's/^/  /' "$work/program.log" | grep -i heaptrack || true
  echo "heaptrack data: $(ls -t "$out".* 2>/dev/null | head -n 1)"
  echo "  heaptrack_print -f <file> --print-leaks 1 | less   (live at the end = live at rest)"
  exit 0
fi

echo "threads: $(ls "/proc/$pid/task" | wc -l)"
awk -v min_kb=256 '
  /^[0-9a-f]+-[0-9a-f]+ / {
    name = (NF >= 6) ? $6 : "[anon]"
    if (name ~ /\//) { n = split(name, parts, "/"); name = parts[n] }
    if (name == "[anon]") { anon_index++; name = sprintf("[anon #%d %s]", anon_index, $1) }
    next }
  $1 == "Rss:" { rss[name] += $2; total_rss += $2 }
  $1 == "Anonymous:" { anon[name] += $2; total_anon += $2 }
  END {
    for (n in rss) if (rss[n] >= min_kb || (n !~ /^\[anon #/ && rss[n] >= 64))
      printf "%8d KB rss %8d KB anon  %s\n", rss[n], anon[n], n
    printf "%8d KB rss %8d KB anon  total\n", total_rss, total_anon > "/dev/stderr" }' "/proc/$pid/smaps" | sort -rn
if [ -n "${HOLD_SECONDS:-}" ]; then
  echo "pid $pid held for $HOLD_SECONDS s"
  sleep "$HOLD_SECONDS"
fi
