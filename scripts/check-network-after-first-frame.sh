#!/usr/bin/env bash
# Checks that the program brings Qt Network and QCoro's network part only after its first frame: neither
# the program nor the bundle's app library names them, a start to the first frame maps neither, and a whole
# start (the privacy consent given at an earlier one) still reaches the service through them, also with
# every binding made at load (LD_BIND_NOW), which the stubs are immune to.
# Usage: check-network-after-first-frame.sh <build folder>
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
macos="$build/bundle/Contents/MacOS"
status=0
for binary in "$macos/MirrowVPNHost" "$macos/libApp.so"; do
  if readelf -d "$binary" | grep -E "NEEDED.*(libQt6Network|libQCoro6Network)"; then
    echo "$(basename "$binary") names a network library"
    status=1
  fi
done

source bench/startup/fakes.sh
start_startup_fakes "$build" "$work"
events="$work/home/data/Quenlark/MirrowVPN/analytics_events.jsonl"
# A first start's folders, but with the privacy consent given, so the start goes on to the service.
fresh_home() {
  rm -rf "$work/home"
  mkdir -p "$work/home/config/Quenlark/MirrowVPN"
  printf '{"privacyPolicyAgreed": {"type": "bool", "value": true}}\n' >"$work/home/config/Quenlark/MirrowVPN/preferences.json"
}
fresh_home

# To the first frame: the benchmark's hook ends the process there; the loader's log says what it mapped.
MIRROW_BENCH_EXIT_AFTER_FIRST_FRAME=1 LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loader" "$macos/MirrowVPN" \
  >"$work/first.log" 2>&1 || true
grep -q "MirrowVPN: ready" "$work/first.log" || { echo "no first frame"; cat "$work/first.log"; exit 1; }
if grep -hE "file=.*(libQt6Network|libQCoro6Network)" "$work"/loader.* | grep -q .; then
  echo "a network library was loaded before the first frame"
  status=1
fi

for bind in lazy now; do
  fresh_home
  if [ $bind = now ]; then export LD_BIND_NOW=1; fi
  "$macos/MirrowVPN" >"$work/run-$bind.log" 2>&1 &
  program=$!
  pids+=($program)
  reached=0
  for _ in $(seq 200); do
    if grep -qs '"first_open_hub_connected_new"\|"hub_connected' "$events"; then
      reached=1
      break
    fi
    kill -0 $program 2>/dev/null || break
    sleep 0.1
  done
  grep -q libQt6Network "/proc/$program/maps" 2>/dev/null || reached=0
  kill $program 2>/dev/null || true
  wait $program 2>/dev/null || true
  unset LD_BIND_NOW
  if [ $reached = 0 ]; then
    echo "the program ($bind binding) did not reach the service through the network libraries:"
    tail -5 "$work/run-$bind.log"
    status=1
  fi
done
[ $status = 0 ] && echo "network libraries come after the first frame"
exit $status
