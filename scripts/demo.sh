#!/usr/bin/env bash
# Installs what is missing, builds, and starts MirrowVPN against the bundled local stand-ins: the fake
# service, the fake privileged helper (or, with DEMO_MODE=tunnel, the fake packet-tunnel extension) and the
# fake VPN core library (bundle/Contents/Frameworks/libcore.so).
# Without a display it runs under Xvfb and saves a screenshot of the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${BUILD_DIR:-build}
mode=${DEMO_MODE:-helper}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel "$(nproc)"

bundle="$build/bundle/Contents"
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

# A publisher key pair made for this run: the fake service signs its installer packages with the private
# key and the host accepts only packages signed for the public one.
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/update-key.pem" 2>/dev/null
openssl pkey -in "$work/update-key.pem" -pubout -out "$work/update-publisher.pem"
settings="$bundle/Resources/deployment.ini"
{ [ -f "$settings" ] && grep -v '^publisherKeyFile=' "$settings" || true; } >"$work/deployment.ini"
printf '\n[update]\npublisherKeyFile=%s\n' "$work/update-publisher.pem" >>"$work/deployment.ini"
export MIRROW_SETTINGS="$work/deployment.ini"

"$build/bin/fake-service" --port "${FAKE_SERVICE_PORT:-0}" --update-key "$work/update-key.pem" \
  >"$work/service.log" 2>&1 &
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
  # The helper runs as this user from folders of the demo; the program checks it is that user.
  mkdir -m 700 -p "$work/helper-run" "$work/helper-install"
  export MIRROW_HELPER_SOCKET_DIR="$work/helper-run"
  export MIRROW_HELPER_INSTALL_DIR="$work/helper-install"
  export MIRROW_HELPER_PEER_UID="$(id -u)"
  "$bundle/Library/LaunchServices/com.brindwell.app.helper" --socket-dir "$work/helper-run" \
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
