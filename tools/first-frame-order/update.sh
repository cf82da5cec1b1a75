#!/usr/bin/env bash
# Writes the linker script that lays the functions a start runs before its first frame side by side, ahead
# of the rest of the code of libApp.so and of the program (cmake/first-frame-order.ld). Those functions are
# a tenth of the code, but spread through all of it: each page of code the start touches brings its
# neighbours in with it, so the whole library was resident before the first frame.
#
# Runs a first start and a returning one under callgrind, against the fakes the start-up benchmark uses, and
# keeps every function of the two binaries either of them ran, as the input section it was compiled into.
#   bash tools/first-frame-order/update.sh <build folder> <output>     (`ninja update-first-frame-order`)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
output=$2
command -v valgrind >/dev/null || { echo "first-frame order: valgrind is needed" >&2; exit 1; }
program="$build/bundle/Contents/MacOS/MirrowVPN"
[ -x "$program" ] || { echo "first-frame order: build $program first" >&2; exit 1; }

source "$root/bench/startup/fakes.sh"
start_startup_fakes "$build" "$work"

# The launcher hands over to the program with exec, so callgrind follows it.
profile() {
  MIRROW_BENCH_EXIT_AFTER_FIRST_FRAME=1 valgrind --tool=callgrind --trace-children=yes --demangle=no \
    --callgrind-out-file="$work/$1.callgrind.%p" "$program" >"$work/$1.log" 2>&1 || {
    echo "first-frame order: the $1 start failed under callgrind" >&2
    cat "$work/$1.log" >&2
    exit 1
  }
}
profile first
run_until_ready "$program" "$work/earlier-run.log"
profile returning

# The functions run, by name, in whichever object: only those compiled into the two binaries' objects are
# kept below. Callgrind writes a name once and then only its number, numbers shared between fn= and cfn=; a
# recursion depth follows as 'N.
awk '
  /^c?fn=/ {
    value = substr($0, index($0, "=") + 1)
    if (match(value, /^\([0-9]+\)/)) {
      id = substr(value, 2, RLENGTH - 2)
      if (length(value) > RLENGTH) names[id] = substr(value, RLENGTH + 2)
      value = names[id]
    }
    if ($0 ~ /^fn=/) {
      sub(/\x27[0-9]+$/, "", value)
      print value
    }
  }
  FNR == 1 { split("", names) }' "$work"/*.callgrind.* | sort -u >"$work/functions.txt"

# Every code section the binaries' objects hold: a function compiled with -ffunction-sections lies in
# .text.<its name>, its cold part in .text.unlikely.<its name>, and a constructor or destructor under its base
# object variant (C2, D2) whichever variant ran.
find "$build/app" "$build/host" "$build/engine" -name '*.o' -print0 | xargs -0 objdump -h 2>/dev/null |
  awk '$1 ~ /^[0-9]+$/ && $2 ~ /^\.text\./ { print $2 }' | sort -u >"$work/sections.txt"
awk '
  NR == FNR { present[$0] = 1; next }
  {
    name = $0
    cold = sub(/\.cold$/, "", name)
    base = name
    gsub(/C1E/, "C2E", base); gsub(/C1I/, "C2I", base); gsub(/D1E/, "D2E", base)
    prefix = cold ? ".text.unlikely." : ".text."
    for (candidate in wanted) delete wanted[candidate]
    wanted[prefix name] = 1
    wanted[prefix base] = 1
    for (candidate in wanted) if (candidate in present) print candidate
  }' "$work/sections.txt" "$work/functions.txt" | sort -u >"$work/order.txt"

count=$(wc -l <"$work/order.txt")
[ "$count" -gt 100 ] || { echo "first-frame order: only $count functions found" >&2; exit 1; }
{
  echo "/* Written by tools/first-frame-order/update.sh: the $count functions of libApp.so and the program that a"
  echo "   first and a returning start run before their first frame, ahead of the rest of the code. A name that"
  echo "   no longer exists matches nothing; a function missing here still links, only further away. */"
  echo "SECTIONS"
  echo "{"
  echo "  .text.first_frame :"
  echo "  {"
  sed 's/.*/    *(&)/' "$work/order.txt"
  echo "  }"
  echo "}"
  echo "INSERT BEFORE .text;"
} >"$output"
echo "first-frame order: $count functions in $output"
