#!/usr/bin/env bash
# Whole starts of the bundle's program against the fakes, as a user starts it:
#  - a returning user (the privacy consent given, a region chosen at an earlier start): the home screen's
#    first frame already names the region by a name the service gave, never its code ("jp_tokyo"), and
#    its earlier start found its public address at the fake's services on loopback, not at an outside host;
#  - a helper that takes the program's calls and never answers them: the window shows its painted loading
#    page at the latest a second after the start asked the helper for its access, and the start waits on.
# Usage: whole_start_check.sh <build folder>
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1
status=0

returning_user() (
  source bench/startup/fakes.sh
  start_startup_fakes "$build" "$work"
  program=$startup_program
  agree_to_privacy_policy
  run_until_ready "$program" "$work/earlier.log"
  # The address the fake's public-address services and STUN server give.
  if ! grep -qs '203\.0\.113\.9' "$XDG_CONFIG_HOME/Quenlark/MirrowVPN/preferences.json"; then
    echo "returning user: the start did not find its public address at the fake's services"
    return 1
  fi
  seed_returning_user "$build"
  MIRROW_BENCH_EXIT_WHEN_HOME_READY=1 timeout 60 "$program" >"$work/home.log" 2>&1 || true
  first=$(grep "MirrowVPN: home first frame:" "$work/home.log" || true)
  if [ -z "$first" ]; then
    echo "returning user: no home screen"
    tail -20 "$work/home.log"
    return 1
  fi
  echo "returning user: $first"
  # The chosen region by a name the service gave (its country's or its own), never empty and never its code.
  case "$first" in
    *'region "Tokyo"'* | *'region "Japan"'*) ;;
    *) echo "returning user: the home screen's first frame does not name the chosen region"; return 1 ;;
  esac
)

silent_helper() (
  export FAKE_HELPER_ARGS="--silent access"
  source bench/startup/fakes.sh
  start_startup_fakes "$build" "$work"
  program=$startup_program
  agree_to_privacy_policy
  "$program" >"$work/program.log" 2>&1 &
  program_pid=$!
  pids+=($program_pid)
  asked=0
  for _ in $(seq 600); do
    if grep -qs '"method":"access"' "$work/helper-calls.jsonl"; then asked=1; break; fi
    kill -0 $program_pid 2>/dev/null || break
    sleep 0.1
  done
  if [ $asked = 0 ]; then
    echo "silent helper: the start never asked the helper for its access"
    tail -20 "$work/program.log"
    return 1
  fi
  painted=0
  for _ in $(seq 10); do
    if grep -q "MirrowVPN: ready" "$work/program.log"; then painted=1; break; fi
    sleep 0.1
  done
  if [ $painted = 0 ]; then
    echo "silent helper: no painted loading page a second after the start asked the helper"
    tail -20 "$work/program.log"
    return 1
  fi
  if ! kill -0 $program_pid 2>/dev/null; then
    echo "silent helper: the program ended"
    return 1
  fi
  echo "silent helper: the loading page is painted while the helper keeps silent"
)

for check in returning_user silent_helper; do
  $check || status=1
done
exit $status
