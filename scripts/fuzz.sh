#!/usr/bin/env bash
# Runs every fuzz target (fuzz/targets/*.cpp) under libFuzzer for the given number of seconds each
# (default 60) and prints, per target, the inputs executed and the findings. Builds the instrumented
# project in build-fuzz/ with clang-16 (scripts/install-deps.sh installs it and its libFuzzer runtime, the
# Debian packages clang-16 and libclang-rt-16-dev, when they are missing), starting from the seed corpora
# in fuzz/corpus/<target>/. New inputs the runs find are kept in build-fuzz/fuzz-work/<target>/corpus;
# crashing inputs in build-fuzz/fuzz-work/<target>/findings.
# Exits 1 when any target has a finding.
#   FUZZ_JOBS=3        targets run at once (and build jobs)
#   FUZZ_BUILD_DIR=…   another build folder
#   FUZZ_TARGETS="a b" only these targets
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${FUZZ_JOBS:-3}
build=${FUZZ_BUILD_DIR:-build-fuzz}

# The toolchain: clang-16 with its sanitizer and libFuzzer runtimes, and what the project builds with.
bash scripts/install-deps.sh
cxx=clang++-16

if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=()
  for source in fuzz/targets/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

cmake -S . -B "$build" -G Ninja -DMIRROW_FUZZ=ON -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" -j"$jobs" "${targets[@]/#/fuzz_}"

work="$build/fuzz-work"
run_target() {
  local name=$1
  local dir="$work/$name"
  mkdir -p "$dir/corpus" "$dir/findings"
  rm -f "$dir/findings"/*
  # Qt's own plug-ins are not needed; leaks of process-wide caches are not findings.
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/bin/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" "$dir/corpus" "fuzz/corpus/$name" >"$dir/log" 2>&1 || true
}

running=0
for name in "${targets[@]}"; do
  run_target "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

status=0
printf '%-16s %14s %9s\n' target executions findings
for name in "${targets[@]}"; do
  dir="$work/$name"
  executed=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' | tail -1)
  findings=$(find "$dir/findings" -type f | wc -l)
  printf '%-16s %14s %9s\n' "$name" "${executed:-?}" "$findings"
  if [ "$findings" -gt 0 ] || [ -z "$executed" ]; then
    status=1
    find "$dir/findings" -type f -printf '  %p\n'
    grep -m3 -E 'ERROR|fuzz check failed|runtime error' "$dir/log" | sed 's/^/  /' || true
  fi
done
exit $status
