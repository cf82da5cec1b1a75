#!/usr/bin/env bash
# Installs what is missing, builds, and starts MirrowVPN against the local stand-ins: the fake service, the
# fake privileged helper (or, with DEMO_MODE=tunnel, the fake packet-tunnel extension) and the fake VPN core
# library. The demo runs a bundle of its own (build/demo-bundle): the product's bundle carries no fake.
# Without a display it runs under Xvfb and saves a screenshot of the window.
set -euo pipefail
cd "$(dirname "$0")/.."
stage() { echo "demo: $*"; }

stage "installing what is missing"
bash scripts/install-deps.sh
# Its own optimised build folder, so the test command's build stays as it is; only what the demo runs.
build=${DEMO_BUILD_DIR:-build-demo}
mode=${DEMO_MODE:-helper}
source scripts/runtime-dir.sh
use_private_runtime_dir "$build"
stage "building the program and the fakes in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target MirrowVPN App fake-core fake-service fake-helper fake-tunnel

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
  rm -rf "$work" "${MIRROW_PRIVATE_RUNTIME_DIR:-}"
}
trap cleanup EXIT

# Waits until the program writing $1 printed $2, at most $3 seconds (10 by default).
wait_for() {
  local limit=${3:-10}
  for _ in $(seq $((limit * 10))); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  echo "demo: $(basename "$1" .log) did not come up within $limit s (no \"$2\"):" >&2
  cat "$1" >&2
  exit 1
}

# A publisher key pair made for this run: the fake service signs its installer packages with the private
# key and the host accepts only packages signed for the public one.
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/update-key.pem" 2>/dev/null
openssl pkey -in "$work/update-key.pem" -pubout -out "$work/update-publisher.pem"
settings="$bundle/Resources/deployment.ini"
{ [ -f "$settings" ] && grep -v -e '^publisherKeyFile=' -e '^extraRootsFile=' "$settings" || true; } >"$work/deployment.ini"
printf '\n[update]\npublisherKeyFile=%s\n' "$work/update-publisher.pem" >>"$work/deployment.ini"
export MIRROW_SETTINGS="$work/deployment.ini"

# The demo's program keeps its preferences, data and cached pictures in a home of the demo's own, so a demo
# neither reads nor changes an installed program's; they last from one demo run to the next (DEMO_FRESH=1
# starts anew).
demo_home="$PWD/$build/demo-home"
[ "${DEMO_FRESH:-0}" = 1 ] && rm -rf "$demo_home"
mkdir -m 700 -p "$demo_home/data" "$demo_home/config" "$demo_home/cache"
export XDG_DATA_HOME="$demo_home/data" XDG_CONFIG_HOME="$demo_home/config" XDG_CACHE_HOME="$demo_home/cache"
# Its secrets stay in the demo's own encrypted file: a demo never opens, unlocks or fills the user's keyring.
export MIRROW_SECURE_STORAGE=file

stage "starting the fakes"
# The program keeps the API hosts it found in the demo's home, and the fake service is one of them: each run
# serves on the port the demo's home used last, so the saved list names this run's service and not a closed
# port of an earlier one. A port taken meanwhile gives a new one, which the next run keeps in turn.
port_file="$demo_home/fake-service-port"
start_fake_service() {
  "$build/bin/fake-service" --port "$1" --update-key "$work/update-key.pem" \
    --node-ca "$work/node-ca.pem" --public-ip-ca "$work/public-ip-ca.pem" --notifications on --tours on \
    >"$work/service.log" 2>&1 &
  pids+=($!)
}
kept_port=$(cat "$port_file" 2>/dev/null || true)
[[ "$kept_port" =~ ^[0-9]+$ ]] || kept_port=0
start_fake_service "${FAKE_SERVICE_PORT:-$kept_port}"
if [ -z "${FAKE_SERVICE_PORT:-}" ] && [ "$kept_port" != 0 ]; then
  for _ in $(seq 50); do
    grep -q -e "listening on" -e "cannot bind" "$work/service.log" 2>/dev/null && break
    sleep 0.1
  done
  if grep -q "cannot bind" "$work/service.log"; then
    echo "  port $kept_port of the last run is taken: the fake service takes a new one"
    start_fake_service 0
  fi
fi
wait_for "$work/service.log" "public address STUN on"
sed -n 's|.*listening on http://127\.0\.0\.1:\([0-9]*\).*|\1|p' "$work/service.log" | head -n 1 >"$port_file"
# The fake service's nodes answer node tests under a certificate authority made up for the run, and its
# public-address services under another; the demo's program trusts both and finds its public address there
# through its deployment settings (a product bundle names no such file).
source scripts/fake-public-address.sh
point_public_address_at_fake "$work/service.log" "$work/deployment.ini" "$work/roots.pem" \
  "$work/node-ca.pem" "$work/public-ip-ca.pem"
service_url=$(sed -n 's/.*listening on //p' "$work/service.log" | head -n 1)
echo "  fake service: $service_url"
export MIRROW_FAKE_SERVICE_URL="$service_url"

# A descriptor left behind by a killed run would choose the packet tunnel.
rm -f "$bundle/PlugIns/PacketTunnel.appex"
if [ "$mode" = "tunnel" ]; then
  # The extension writes the bundle's descriptor, which puts the program in packet-tunnel mode.
  "$build/bin/fake-tunnel" --socket "$work/tunnel.sock" --appex "$bundle/PlugIns/PacketTunnel.appex" \
    >"$work/tunnel.log" 2>&1 &
  pids+=($!)
  wait_for "$work/tunnel.log" "fake-tunnel ready"
  echo "  fake packet-tunnel extension: $work/tunnel.sock"
else
  # The helper runs as this user from folders of the demo; the program checks it is that user. Its
  # first connect "installs" the helper into a root of the demo's own: the install script runs as this
  # user, with a service manager that does nothing (the fake already runs), so the demo never touches the
  # system's services. The demo's bundle says so in its stand-in file (the product reads no such setting
  # from the environment, and the product's bundle has no such file).
  mkdir -m 700 -p "$work/helper-run" "$work/helper-root"
  printf '[helper]\nsocketFolder=%s\npeerUid=%s\ninstallRoot=%s\nserviceManager=%s\n' \
    "$work/helper-run" "$(id -u)" "$work/helper-root" "$(command -v true)" >"$bundle/Resources/stand-in-helper.ini"
  "$build/bin/fake-helper" --socket-dir "$work/helper-run" \
    >"$work/helper.log" 2>&1 &
  pids+=($!)
  wait_for "$work/helper.log" "listening on"
  echo "  fake helper: $work/helper-run"
fi

stage "starting the program"
if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  # Not exec: the fakes are stopped when the program ends.
  "$bundle/MacOS/MirrowVPN" "$@"
  exit $?
fi

shot="$PWD/$build/demo-screenshot.png"
xvfb-run -a -s "-screen 0 1024x800x24" bash -c '
  "$1/MacOS/MirrowVPN" "${@:4}" >"$3/program.log" 2>&1 & app=$!
  # The program says when its first screen is on the display.
  for _ in $(seq 300); do grep -q "MirrowVPN: ready" "$3/program.log" && break; sleep 0.1; done
  if ! grep -q "MirrowVPN: ready" "$3/program.log"; then
    echo "demo: the program did not show its first screen within 30 s:" >&2
    cat "$3/program.log" >&2
    kill $app 2>/dev/null || true
    exit 1
  fi
  sleep "${DEMO_SECONDS:-2}"
  import -window root "$2" || true
  kill $app 2>/dev/null || true
  wait $app 2>/dev/null || true
' _ "$bundle" "$shot" "$work" "$@"
echo "demo: screenshot of the window saved to $shot"
