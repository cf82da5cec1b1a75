#!/usr/bin/env bash
# Installs what is missing, builds, and starts MirrowVPN against the local stand-ins: the fake service, the
# fake privileged helper (or, with DEMO_MODE=tunnel, the fake packet-tunnel extension) and the fake VPN core
# library. The demo runs a bundle of its own (build/demo-bundle): the product's bundle carries no fake.
# Without a display it runs under Xvfb and saves a screenshot of the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${BUILD_DIR:-build}
mode=${DEMO_MODE:-helper}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel "$(nproc)"

# The demo's own copy of the bundle, with the fake helper where a bundle keeps its helper.
rm -rf "$build/demo-bundle"
cp -a "$build/bundle" "$build/demo-bundle"
bundle="$build/demo-bundle/Contents"
mkdir -p "$bundle/Library/LaunchServices"
cp "$build/bin/fake-helper" "$bundle/Library/LaunchServices/com.brindwell.app.helper"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until the program writing $1 printed $2.
wait_for() {
  for _ in $(seq 100); do grep -q "$2" "$1" && return 0; sleep 0.1; done
  echo "demo: $(basename "$1" .log) did not start:" >&2
  cat "$1" >&2
  exit 1
}

"$build/bin/fake-service" --port "${FAKE_SERVICE_PORT:-0}" >"$work/service.log" 2>&1 &
pids+=($!)
wait_for "$work/service.log" "listening on"
service_url=$(sed -n 's/.*listening on //p' "$work/service.log" | head -n 1)
echo "fake service: $service_url"
export MIRROW_FAKE_SERVICE_URL="$service_url"

# A descriptor left behind by a killed run would choose the packet tunnel.
rm -f "$bundle/PlugIns/PacketTunnel.appex"
if [ "$mode" = "tunnel" ]; then
  # The extension writes the bundle's descriptor, which puts the program in packet-tunnel mode.
  "$build/bin/fake-tunnel" --socket "$work/tunnel.sock" --appex "$bundle/PlugIns/PacketTunnel.appex" \
    >"$work/tunnel.log" 2>&1 &
  pids+=($!)
  wait_for "$work/tunnel.log" "fake-tunnel ready"
  echo "fake packet-tunnel extension: $work/tunnel.sock"
else
  # The helper runs as this user from folders of the demo; the program checks it is that user. Its
  # first connect "installs" the helper into a root of the demo's own, with a service manager that does
  # nothing (the fake already runs), so the demo never touches the system's services.
  mkdir -m 700 -p "$work/helper-run" "$work/helper-root"
  export MIRROW_HELPER_SOCKET_DIR="$work/helper-run"
  export MIRROW_HELPER_INSTALL_ROOT="$work/helper-root"
  export MIRROW_HELPER_SERVICE_MANAGER=true
  export MIRROW_HELPER_PEER_UID="$(id -u)"
  "$build/bin/fake-helper" --socket-dir "$work/helper-run" \
    >"$work/helper.log" 2>&1 &
  pids+=($!)
  wait_for "$work/helper.log" "listening on"
  echo "fake helper: $work/helper-run"
fi

if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  # Not exec: the fakes are stopped when the program ends.
  "$bundle/MacOS/MirrowVPN" "$@"
  exit $?
fi

shot="$PWD/$build/demo-screenshot.png"
xvfb-run -a -s "-screen 0 1024x800x24" bash -c '
  "$1/MacOS/MirrowVPN" "${@:3}" & app=$!
  sleep "${DEMO_SECONDS:-6}"
  import -window root "$2" || true
  kill $app 2>/dev/null || true
  wait $app 2>/dev/null || true
' _ "$bundle" "$shot" "$@"
echo "Screenshot of the window saved to $shot"
