# Sourced by the start-up tools: the program's surroundings as the demo has them, in a work folder of the
# run's own (`work`), removed with everything started here when the sourcing shell exits. Defines
# `wait_for`, `start_startup_fakes <build folder> <work folder>` (which sets `startup_program`, the program
# to start), `run_until_ready <program> <log>` and `seed_returning_user <build folder>`.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/fake-public-address.sh"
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

# Starts the fake helper, installed where the run's bundle says its helper is, so the start asks it for its
# access, set-up and status. FAKE_HELPER_ARGS says how it answers ("--silent access": never); it logs every
# call. A program that quits tells it to end, as the real one is ended, so a later start needs it started
# again.
start_fake_helper() {
  local build=$1 work=$2
  local helper="${FAKE_HELPER:-$build/bin/fake-helper}"
  cp "$helper" "$work/helper-install/com.brindwell.app.helper"
  # shellcheck disable=SC2086
  "$helper" --socket-dir "$work/helper-run" --log "$work/helper-calls.jsonl" ${FAKE_HELPER_ARGS:-} \
    >"$work/helper.log" 2>&1 &
  pids+=($!)
  wait_for "$work/helper.log" "listening on" || return 1
}

# The program in a bundle of the run's own, as the demo runs it: a copy of the build's bundle (the program
# finds its bundle where its executable lies) with the fake helper where a bundle keeps its helper, and the
# stand-in file that names the fake's folders (the program takes none of them from the environment, and the
# product's bundle has no such file).
make_startup_bundle() {
  local build=$1 work=$2
  local contents="$work/bundle/Contents"
  cp -a "$build/bundle" "$work/bundle"
  mkdir -p "$contents/Library/LaunchServices"
  cp "${FAKE_HELPER:-$build/bin/fake-helper}" "$contents/Library/LaunchServices/com.brindwell.app.helper"
  printf '[helper]\nsocketFolder=%s\npeerUid=%s\ninstallFolder=%s\n' \
    "$work/helper-run" "$(id -u)" "$work/helper-install" >"$contents/Resources/stand-in-helper.ini"
  startup_program="$contents/MacOS/MirrowVPN"
}

# Starts the fake service and the fake helper, makes the run's bundle and points the program's folders into
# the work folder.
start_startup_fakes() {
  local build=$1 work=$2
  build_folder=$build
  # Its node list names the demo's nodes on loopback (the returning user's region among them), as the demo's.
  "$build/bin/fake-service" --port 0 --node-ca "$work/node-ca.pem" --public-ip-ca "$work/public-ip-ca.pem" \
    >"$work/service.log" 2>&1 &
  pids+=($!)
  wait_for "$work/service.log" "public address STUN on" || return 1
  export MIRROW_FAKE_SERVICE_URL=$(sed -n 's/.*listening on //p' "$work/service.log" | head -n 1)

  mkdir -m 700 -p "$work/helper-run" "$work/helper-install" "$work/run" "$work/home"
  make_startup_bundle "$build" "$work"
  # The public address is asked of the fake's services on loopback, never of an outside host.
  point_public_address_at_fake "$work/service.log" "$work/bundle/Contents/Resources/deployment.ini" \
    "$work/roots.pem" "$work/node-ca.pem" "$work/public-ip-ca.pem" || return 1
  start_fake_helper "$build" "$work" || return 1

  # The program's own folders, the same for every run.
  export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
  export XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/run"
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
}

# One whole start, left to finish what follows its first frame (its secure values written, the splash
# pictures kept for the next start, its public address found and kept): what a returning user has behind
# them.
run_until_ready() {
  local program=$1 log=$2
  "$program" >"$log" 2>&1 &
  local earlier=$!
  pids+=($earlier)
  wait_for "$log" "MirrowVPN: ready" || return 1
  sleep 2
  wait_for "$XDG_CONFIG_HOME/Quenlark/MirrowVPN/preferences.json" '"ip_meta_cache"' 2>/dev/null || true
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
  MIRROW_SETTINGS="$work/bundle/Contents/Resources/deployment.ini" "$build/bin/startup_seed_returning_user" \
    free jp_tokyo Tokyo
}
