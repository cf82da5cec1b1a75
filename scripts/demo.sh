#!/usr/bin/env bash
# Installs what is missing, builds, and starts MirrowVPN against the bundled local stand-ins.
# Without a display it runs under Xvfb and saves a screenshot of the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel "$(nproc)"

bundle="$build/bundle/Contents"
service_log=$(mktemp)
"$build/bin/fake-service" --port "${FAKE_SERVICE_PORT:-0}" >"$service_log" 2>&1 &
service_pid=$!
trap 'kill $service_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do grep -q listening "$service_log" && break; sleep 0.1; done
service_url=$(sed -n 's/.*listening on //p' "$service_log")
echo "fake service: $service_url"
export MIRROW_FAKE_SERVICE_URL="$service_url"

if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  exec "$bundle/MacOS/MirrowVPN" "$@"
fi

shot="$PWD/$build/demo-screenshot.png"
xvfb-run -a -s "-screen 0 1024x800x24" bash -c '
  "$1/MacOS/MirrowVPN" "${@:3}" & app=$!
  sleep "${DEMO_SECONDS:-6}"
  import -window root "$2" || true
  kill $app 2>/dev/null || true
' _ "$bundle" "$shot" "$@"
echo "Screenshot of the window saved to $shot"
