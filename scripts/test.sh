#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, then says how long each step took.
set -euo pipefail
cd "$(dirname "$0")/.."

timings=()
report() {
  [ ${#timings[@]} -eq 0 ] || printf 'took: %s\n' "${timings[@]}"
}
trap report EXIT

# step <name> <command...>: runs the command and notes its duration, also when it fails.
step() {
  local name=$1 start=$EPOCHREALTIME status=0
  shift
  "$@" || status=$?
  timings+=("$(awk -v n="$name" -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%-9s %7.1f s", n, b - a }')")
  return $status
}

build=${BUILD_DIR:-build}
jobs=$(nproc)
step install bash scripts/install-deps.sh
source scripts/runtime-dir.sh
use_private_runtime_dir "$build"
# The runtime folder's own clean-up replaced the report's trap: run both at the end.
trap 'report; [ -z "${MIRROW_PRIVATE_RUNTIME_DIR:-}" ] || rm -rf "$MIRROW_PRIVATE_RUNTIME_DIR"' EXIT
source scripts/release-flags.sh
if [ "${BUILD_TYPE:-Release}" = Release ]; then
  step configure cmake -S . -B "$build" "${release_configure_args[@]}" >/dev/null
else
  step configure cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" >/dev/null
fi
step build cmake --build "$build" --parallel "$jobs"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# Each test process records its cases' outcomes here; every case is listed by name after the run.
rm -rf "$build/test-results"
status=0
# The fuzz build (scripts/fuzz.sh) must keep linking, and nothing else builds it: configure it in a folder
# of the build's own and link the one shared object the targets load with a target, on two jobs.
fuzz_link() {
  local fuzz="$build/fuzz-link"
  cmake -S . -B "$fuzz" -G Ninja -DMIRROW_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=Release >/dev/null &&
    cmake --build "$fuzz" --parallel 2 --target MirrowPhoneNumbers fuzz_helper_frame >/dev/null
}
step fuzz-link fuzz_link || status=$?
# Every test runs in a network namespace that has only loopback where the machine allows one (it says
# which), so a test that tries an outside address fails instead of reaching out.
# The tests spend most of their time waiting on timers, sockets and other processes (a whole run on two
# cores: about 800 s of test time for 110 s of CPU), so twice as many run at once as there are cores, and
# at least eight.
tests_at_once=$((jobs * 2 > 8 ? jobs * 2 : 8))
step tests bash scripts/loopback-only.sh --say \
  ctest --test-dir "$build" --output-on-failure --parallel "$tests_at_once" --timeout 300 || status=$?
bash scripts/test-cases.sh "$build/test-results"
exit $status
