#!/usr/bin/env bash
# Runs a command in a network namespace of its own that has only loopback, so nothing it starts can reach
# an outside address (not even a DNS look-up): such a try fails at once. Where the machine gives no such
# namespace (no right to make one), the command runs on the machine's network as it is, with
# MIRROW_NETWORK=shared in its environment; inside one it has MIRROW_NETWORK=loopback-only.
#   scripts/loopback-only.sh [--say] <command> [arguments...]
# --say prints which of the two it is.
set -euo pipefail
say=false
if [ "${1:-}" = "--say" ]; then
  say=true
  shift
fi
# Already inside one (a test run that scripts/test.sh isolated as a whole): nothing more to do.
if [ "${MIRROW_NETWORK:-}" = loopback-only ]; then
  exec "$@"
fi
if command -v unshare >/dev/null && command -v ip >/dev/null && unshare --net true 2>/dev/null; then
  $say && echo "network: only loopback (a network namespace of the run's own)"
  export MIRROW_NETWORK=loopback-only
  exec unshare --net -- bash -c 'ip link set lo up && exec "$@"' loopback-only "$@"
fi
$say && echo "network: the machine's own (it gives no network namespace to this user); tests may reach out"
export MIRROW_NETWORK=shared
exec "$@"
