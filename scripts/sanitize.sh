#!/usr/bin/env bash
# Builds the tests with the address and undefined-behaviour sanitizers (clang-16, in a build folder of its
# own; GCC for ThreadSanitizer) and runs the integration and UI suites under them. Prints each finding's
# first report line and exits 1 when a suite failed or a sanitizer reported anything.
#   SANITIZE_JOBS=4            build jobs and suites run at once
#   SANITIZE_BUILD_DIR=…       another build folder (default build-sanitize)
#   SANITIZE_LABELS='…'        the CTest labels to run, joined by '|' (default 'integration|ui')
#   SANITIZE_TESTS='regex'     only the CTest tests whose names match
#   SANITIZE_TARGETS='a b'     build only these executables (default: those of the labels)
#   SANITIZE=thread            ThreadSanitizer instead (build folder build-tsan unless given)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${SANITIZE_JOBS:-4}
kind=${SANITIZE:-address,undefined}
if [ "$kind" = thread ]; then
  build=${SANITIZE_BUILD_DIR:-build-tsan}
  # clang-16's ThreadSanitizer stops the process at the first child Qt starts (Qt 6.4 starts children
  # with a clone its runtime cannot follow); Debian's GCC runtime lets it through.
  cxx=g++ cc=gcc lines=-g1
else
  build=${SANITIZE_BUILD_DIR:-build-sanitize}
  cxx=clang++-16 cc=clang-16 lines=-gline-tables-only
fi
labels=${SANITIZE_LABELS:-integration|ui}

bash scripts/install-deps.sh
source scripts/runtime-dir.sh
use_private_runtime_dir "$build"

# Frame pointers and line tables make the reports readable; recovery stays on for undefined behaviour so
# one run lists every kind, and each report is counted below.
flags="-fsanitize=$kind -fno-omit-frame-pointer $lines"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_COMPILER="$cc" -DMIRROW_SANITIZED=ON -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$kind" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=$kind" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=$kind" >/dev/null

# The executables of the labels that run, and with them the program, the fakes and the tools they start.
if [ -n "${SANITIZE_TARGETS:-}" ]; then
  read -ra targets <<<"$SANITIZE_TARGETS"
else
  IFS='|' read -ra wanted <<<"$labels"
  mapfile -t targets < <(for label in "${wanted[@]}"; do cat "$build/test-executables/$label"; done | sed '/^$/d' | sort -u)
fi
ninja -C "$build" -j"$jobs" "${targets[@]}"

reports="$build/sanitizer-reports"
rm -rf "$reports" "$build/test-results"
mkdir -p "$reports"
# Leaks of process-wide caches at exit are not findings; each report goes to a file of its own per process.
# The reports name functions and lines through binutils' addr2line (Debian's clang-16 comes without LLVM's
# symbolizer).
export QT_QPA_PLATFORM=offscreen
symbolizer="external_symbolizer_path=$(command -v addr2line)"
export ASAN_OPTIONS="detect_leaks=0:log_path=$(pwd)/$reports/asan:symbolize=1:$symbolizer"
export UBSAN_OPTIONS="print_stacktrace=1:log_path=$(pwd)/$reports/ubsan:$symbolizer"
# A child Qt forks may start threads before it runs its program.
export TSAN_OPTIONS="log_path=$(pwd)/$reports/tsan:second_deadlock_stack=1:die_after_fork=0:$symbolizer"
status=0
ctest_args=(--test-dir "$build" -L "$labels" -E '_NOT_BUILT$' --output-on-failure --parallel "$jobs" --timeout 900)
[ -z "${SANITIZE_TESTS:-}" ] || ctest_args+=(-R "$SANITIZE_TESTS")
ctest "${ctest_args[@]}" || status=$?

shopt -s nullglob
files=("$reports"/*)
if [ ${#files[@]} -gt 0 ]; then
  echo "sanitizer reports (${#files[@]} files in $reports):"
  # The first line of each report names its kind and place; the same finding from several processes counts once.
  grep -h -E '^(SUMMARY|WARNING): |runtime error:' "${files[@]}" | sed 's/ (pid=[0-9]*)//' | sort | uniq -c | sort -rn
  status=1
else
  echo "no sanitizer reports"
fi
exit $status
