#!/usr/bin/env bash
# Fails when the bundle's app library would not load in the program: a function it calls that neither the
# program nor a library resolves, or a symbol it exports besides its entry. The program binds the library's
# functions only at their first call, so a missing one would end the program then, not at start: here the
# dynamic loader binds every symbol of both at once, without running either.
# Usage: check-app-imports.sh <program> <app library>
set -euo pipefail

program=$1
library=$2
loader=$(readelf -l "$program" | sed -n 's/.*Requesting program interpreter: \(.*\)]/\1/p')
[ -x "$loader" ] || { echo "check-app-imports: no dynamic loader named by $program" >&2; exit 1; }

status=0
missing=$(LD_TRACE_LOADED_OBJECTS=1 LD_WARN=yes LD_BIND_NOW=yes "$loader" --preload "$library" "$program" 2>&1 |
  sed -n 's/^undefined symbol: \([^[:space:]]*\).*/\1/p' | c++filt)
if [ -n "$missing" ]; then
  echo "unresolved in $(basename "$library"):"
  echo "$missing" | sed 's/^/  /'
  status=1
fi

exported=$(nm -D --defined-only "$library" | awk '$2 ~ /[A-Z]/ && $3 != "MirrowAppMain" {print $3}' | c++filt)
if [ -n "$exported" ]; then
  echo "exported by $(basename "$library") besides its entry: $(echo "$exported" | wc -l) symbols, the first:"
  echo "$exported" | awk 'NR <= 5 {print "  " $0}'
  status=1
fi
exit $status
