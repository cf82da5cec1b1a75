# Sourced by the start-up tools: the program's surroundings as the demo has them, in a work folder of the
# run's own (`work`), removed with everything started here when the sourcing shell exits. Defines
# `wait_for`, `start_startup_fakes <build folder> <work folder>` and `run_until_ready <program> <log>`.
pids=()
work=$(mktemp -d)
stop_startup_fakes() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stop_startup_fakes EXIT

wait_for() {
  for _ in $(seq 100); do grep -q "$2" "$1" && return 0; sleep 0.1; done
  echo "$(basename "$1" .log) did not start" >&2
  cat "$1" >&2
  return 1
}

# Starts the fake service and the fake helper, and points the program's folders into the work folder.
start_startup_fakes() {
  local build=$1 work=$2
  "$build/bin/fake-service" --port 0 >"$work/service.log" 2>&1 &
  pids+=($!)
  wait_for "$work/service.log" "listening on" || return 1
  export MIRROW_FAKE_SERVICE_URL=$(sed -n 's/.*listening on //p' "$work/service.log" | head -n 1)

  mkdir -m 700 -p "$work/helper-run" "$work/helper-install" "$work/run" "$work/home"
  export MIRROW_HELPER_SOCKET_DIR="$work/helper-run" MIRROW_HELPER_INSTALL_DIR="$work/helper-install"
  export MIRROW_HELPER_PEER_UID="$(id -u)"
  local helper="${FAKE_HELPER:-$build/bin/fake-helper}"
  [ -x "$helper" ] || helper="$build/bundle/Contents/Library/LaunchServices/com.brindwell.app.helper"
  "$helper" --socket-dir "$work/helper-run" >"$work/helper.log" 2>&1 &
  pids+=($!)
  wait_for "$work/helper.log" "listening on" || return 1

  # The program's own folders, the same for every run.
  export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
  export XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/run"
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
}

# One whole start, left to finish what follows its first frame (its secure values written, the splash
# pictures kept for the next start): what a returning user has behind them.
run_until_ready() {
  local program=$1 log=$2
  "$program" >"$log" 2>&1 &
  local earlier=$!
  pids+=($earlier)
  wait_for "$log" "MirrowVPN: ready" || return 1
  sleep 2
  kill "$earlier" 2>/dev/null || true
  wait "$earlier" 2>/dev/null || true
}
