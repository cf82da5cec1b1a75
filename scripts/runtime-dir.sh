# Sourced by the build and test commands. Qt programs started while building (the test lists) and by the
# tests want a runtime folder of this user, closed to others; without one each prints a warning and falls
# back to a shared temporary folder. When the session has none that fits, a private one is made under the
# given folder and removed again when the command ends.
#
#   source scripts/runtime-dir.sh; use_private_runtime_dir <parent folder>
use_private_runtime_dir() {
  local dir=${XDG_RUNTIME_DIR:-}
  if [ -n "$dir" ] && [ -d "$dir" ] && [ -O "$dir" ] && [ "$(stat -c %a "$dir")" = 700 ]; then
    return 0
  fi
  mkdir -p "$1"
  XDG_RUNTIME_DIR=$(mktemp -d "$(cd "$1" && pwd)/runtime.XXXXXX")
  chmod 700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
  MIRROW_PRIVATE_RUNTIME_DIR=$XDG_RUNTIME_DIR
  trap 'rm -rf "$MIRROW_PRIVATE_RUNTIME_DIR"' EXIT
}
