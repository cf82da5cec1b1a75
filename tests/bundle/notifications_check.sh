#!/usr/bin/env bash
# A whole start of the bundle's program with the demo's configured notifications, on buses of the check's
# own: the desktop's notification service (tools/fake-notifications) shows the immediate one after the
# splash; a click on it opens its link in the browser (a stand-in xdg-open that records what it is given);
# the delayed one, due two minutes after the start, shows after a simulated sleep of three hours: the wall
# clock jumps (libfaketime, the monotonic clock left alone, as in a suspend) and logind's wake-up comes.
# Usage: notifications_check.sh <build folder>; ends with 77 (skipped) without dbus-daemon or libfaketime.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1
faketime_lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n 1 || true)
if [ -z "$faketime_lib" ] || ! command -v dbus-daemon >/dev/null || ! command -v Xvfb >/dev/null; then
  echo "skipped: needs dbus-daemon, Xvfb and libfaketime (scripts/install-deps.sh)"
  exit 77
fi

source bench/startup/fakes.sh
start_startup_fakes "$build" "$work"
program=$startup_program
agree_to_privacy_policy

# Waits up to $3 seconds for the text $2 in the file $1.
wait_long() {
  for _ in $(seq $(($3 * 10))); do grep -qs "$2" "$1" && return 0; sleep 0.1; done
  echo "no \"$2\" in $(basename "$1") after $3 s"
  return 1
}
fail() {
  echo "$1"
  echo "--- notifications"; cat "$work/notifications.log" || true
  echo "--- program"; tail -30 "$work/program.log" || true
  exit 1
}

# The demo's notifications come from a fake service of their own.
"$build/bin/fake-service" --port 0 --notifications on >"$work/notifying-service.log" 2>&1 &
pids+=($!)
wait_for "$work/notifying-service.log" "listening on"
MIRROW_FAKE_SERVICE_URL=$(sed -n 's/.*listening on //p' "$work/notifying-service.log" | head -n 1)
export MIRROW_FAKE_SERVICE_URL

# A session bus, and one that stands in for the system bus logind speaks on.
for bus in session sleep; do
  dbus-daemon --session --nofork --print-address >"$work/$bus.address" 2>"$work/$bus-bus.log" &
  pids+=($!)
  wait_for "$work/$bus.address" "unix:"
done
session_bus=$(head -n 1 "$work/session.address")
sleep_bus=$(head -n 1 "$work/sleep.address")

mkfifo "$work/notifications.commands"
DBUS_SESSION_BUS_ADDRESS=$session_bus "$build/bin/fake-notifications" --sleep-bus "$sleep_bus" \
  <"$work/notifications.commands" >"$work/notifications.log" 2>&1 &
pids+=($!)
exec 5>"$work/notifications.commands"
wait_for "$work/notifications.log" "fake-notifications ready"

# A display of the check's own: the offscreen platform opens no links.
Xvfb -displayfd 1 -nolisten tcp -screen 0 800x800x24 >"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for "$work/display" "[0-9]"
display=":$(head -n 1 "$work/display")"

mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$@" >>"%s"\n' "$work/opened" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
echo "+0" >"$work/clock"

DISPLAY=$display QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=$session_bus DBUS_SYSTEM_BUS_ADDRESS=$sleep_bus \
  PATH="$work/bin:$PATH" \
  LD_PRELOAD=$faketime_lib FAKETIME_TIMESTAMP_FILE="$work/clock" FAKETIME_NO_CACHE=1 \
  FAKETIME_DONT_FAKE_MONOTONIC=1 "$program" >"$work/program.log" 2>&1 &
pids+=($!)

# The immediate one: 30 s after the start, and 5 s for being the first.
wait_long "$work/notifications.log" "shown [0-9]* Welcome to MirrowVPN (can be opened)" 120 ||
  fail "the immediate notification never showed"
if grep -q "Tip of the week" "$work/notifications.log"; then fail "the delayed notification showed early"; fi
echo "shown after the splash: $(grep "Welcome to MirrowVPN" "$work/notifications.log")"

id=$(sed -n 's/^shown \([0-9]*\) Welcome to MirrowVPN.*/\1/p' "$work/notifications.log" | head -n 1)
echo "click $id" >&5
wait_long "$work/opened" "http://127.0.0.1/welcome" 20 || fail "the click opened no link"
echo "the click opened: $(cat "$work/opened")"

echo "+3h" >"$work/clock"
echo "awake" >&5
wait_long "$work/notifications.log" "Tip of the week" 20 || fail "the delayed notification did not show after the sleep"
echo "shown after the sleep: $(grep "Tip of the week" "$work/notifications.log")"
if [ "$(grep -c "Welcome to MirrowVPN" "$work/notifications.log")" != 1 ]; then fail "the immediate one showed again"; fi
for title in "Your plan" "An offer that ended" "Switched off" "Malformed"; do
  if grep -q "$title" "$work/notifications.log"; then fail "\"$title\" showed, which is not for this install now"; fi
done
