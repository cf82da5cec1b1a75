#!/usr/bin/env bash
# Fails when a binary's code is not laid out for the start (cmake/first-frame-order.ld): each function named
# before "--" must lie in the section that holds what the start runs before its first frame, and each one
# named after it outside that section. Functions are named as `nm -C` prints them.
# Usage: check-first-frame-order.sh <binary> <function run by the start>... [-- <function it does not run>...]
set -euo pipefail

binary=$1
shift
read -r start size < <(readelf -SW "$binary" |
  awk '{ for (i = 1; i <= NF; i++) if ($i == ".text.first_frame") { print $(i + 2), $(i + 4); exit } }')
[ -n "${start:-}" ] || { echo "$(basename "$binary") has no .text.first_frame section"; exit 1; }
start=$((16#$start))
end=$((start + 16#$size))
symbols=$(nm -C --defined-only "$binary")

status=0
inside=1
for function in "$@"; do
  if [ "$function" = "--" ]; then
    inside=0
    continue
  fi
  address=$(awk -v name="$function" '{ line = $0; sub(/^[0-9a-f]+ [A-Za-z] /, "", line) }
    line == name { print $1; exit }' <<<"$symbols")
  if [ -z "$address" ]; then
    echo "$(basename "$binary") defines no $function"
    status=1
    continue
  fi
  address=$((16#$address))
  if [ $inside = 1 ] && { [ $address -lt $start ] || [ $address -ge $end ]; }; then
    echo "$function lies outside the start's code in $(basename "$binary")"
    status=1
  elif [ $inside = 0 ] && [ $address -ge $start ] && [ $address -lt $end ]; then
    echo "$function lies among the start's code in $(basename "$binary")"
    status=1
  fi
done
exit $status
