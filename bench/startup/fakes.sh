# Sourced by the start-up tools: the program's surroundings as the demo has them, in a work folder of the
# run's own (`work`), removed with everything started here when the sourcing shell exits. Defines
# `wait_for`, `start_startup_fakes <build folder> <work folder>`, `run_until_ready <program> <log>` and
# `seed_returning_user <build folder>`.
pids=()
work=$(mktemp -d)
stop_startup_fakes() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stop_startup_fakes EXIT

wait_for() {
  for _ in $(seq 100); do grep -qs "$2" "$1" && return 0; sleep 0.1; done
  echo "$(basename "$1" .log) did not start" >&2
  cat "$1" >&2
  return 1
}

# Starts the fake helper, installed where the program looks for it, so the start asks it for its access,
# set-up and status. FAKE_HELPER_ARGS says how it answers ("--silent access": never); it logs every call.
# A program that quits tells it to end, as the real one is ended, so a later start needs it started again.
start_fake_helper() {
  local build=$1 work=$2
  local helper="${FAKE_HELPER:-$build/bin/fake-helper}"
  [ -x "$helper" ] || helper="$build/bundle/Contents/Library/LaunchServices/com.brindwell.app.helper"
  cp "$helper" "$work/helper-install/com.brindwell.app.helper"
  # shellcheck disable=SC2086
  "$helper" --socket-dir "$work/helper-run" --log "$work/helper-calls.jsonl" ${FAKE_HELPER_ARGS:-} \
    >"$work/helper.log" 2>&1 &
  pids+=($!)
  wait_for "$work/helper.log" "listening on" || return 1
}

# Starts the fake service and the fake helper, and points the program's folders into the work folder.
start_startup_fakes() {
  local build=$1 work=$2
  build_folder=$build
  "$build/bin/fake-service" --port 0 >"$work/service.log" 2>&1 &
  pids+=($!)
  wait_for "$work/service.log" "listening on" || return 1
  export MIRROW_FAKE_SERVICE_URL=$(sed -n 's/.*listening on //p' "$work/service.log" | head -n 1)

  mkdir -m 700 -p "$work/helper-run" "$work/helper-install" "$work/run" "$work/home"
  export MIRROW_HELPER_SOCKET_DIR="$work/helper-run" MIRROW_HELPER_INSTALL_DIR="$work/helper-install"
  export MIRROW_HELPER_PEER_UID="$(id -u)"
  start_fake_helper "$build" "$work" || return 1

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
  # The quitting program ended the helper.
  start_fake_helper "$build_folder" "$work"
}

# What a returning user has behind them beyond an earlier start: the privacy consent given and the region
# chosen (Tokyo, of the fake service's lists), whose name the service gave at that start.
agree_to_privacy_policy() {
  mkdir -p "$HOME/config/Quenlark/MirrowVPN"
  printf '{"privacyPolicyAgreed": {"type": "bool", "value": true}}\n' >"$XDG_CONFIG_HOME/Quenlark/MirrowVPN/preferences.json"
}
seed_returning_user() {
  local build=$1
  MIRROW_SETTINGS="$build/bundle/Contents/Resources/deployment.ini" "$build/bin/startup_seed_returning_user" \
    free jp_tokyo Tokyo
}
