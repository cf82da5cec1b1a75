#!/usr/bin/env bash
# Prints every GoogleTest case of the last test run by name with its outcome, from the results each test
# process wrote (cmake/TestSuites.cmake), and ends with the totals.
# Usage: scripts/test-cases.sh [results folder, build/test-results by default]
set -euo pipefail
results=${1:-build/test-results}
files=()
[ -d "$results" ] && mapfile -t files < <(find "$results" -name '*.xml' | sort)
[ ${#files[@]} -gt 0 ] || { echo "cases: none recorded in $results"; exit 0; }

awk '
function attr(line, key,    pattern) {
  pattern = " " key "=\"[^\"]*\""
  if (!match(line, pattern)) return ""
  return substr(line, RSTART + length(key) + 3, RLENGTH - length(key) - 4)
}
function flush() {
  if (current == "") return
  printf "  %-8s %s\n", outcome, current
  count[outcome]++
  current = ""
}
/<testcase / {
  flush()
  current = attr($0, "classname") "." attr($0, "name")
  outcome = attr($0, "status") == "notrun" ? "disabled" : attr($0, "result") == "skipped" ? "skipped" : "passed"
  if ($0 ~ /\/>[[:space:]]*$/) flush()
  next
}
/<failure / { if (current != "") outcome = "failed" }
/<\/testcase>/ { flush() }
END {
  flush()
  printf "cases: %d passed, %d failed, %d skipped\n", count["passed"], count["failed"], count["skipped"] + count["disabled"]
}
' "${files[@]}"
