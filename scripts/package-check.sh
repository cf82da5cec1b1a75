#!/usr/bin/env bash
# CI, after the tests: builds both Debian packages, checks them with lintian (no errors), installs them with
# apt, starts the installed program (offscreen) against the installed stand-ins until its home screen is
# ready, checks the installed desktop entry and AppStream file, then purges both packages and checks that
# nothing they installed is left. Needs root (or sudo): it installs into the machine's system folders.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${PACKAGE_OUT_DIR:-build}
export PACKAGE_OUT_DIR=$out
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
check() { echo "package-check: $*"; }
fail() {
  echo "package-check: $*" >&2
  exit 1
}

bash scripts/package.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "${PACKAGE_BUILD_DIR:-build}/CMakeCache.txt")
arch=$(dpkg --print-architecture)
debs=("$out/mirrowvpn_${version}_${arch}.deb" "$out/mirrowvpn-demo_${version}_${arch}.deb")

check "lintian"
# Errors fail the run; the warnings that remain are listed with their reasons in docs/packaging.md.
lintian --fail-on error --tag-display-limit 0 "${debs[@]}"

check "installing with apt"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get install -y -qq --no-install-recommends "${debs[@]/#/./}" >/dev/null
installed=$(mktemp)
work=$(mktemp -d)
demo=""
cleanup() {
  [ -n "$demo" ] && kill "$demo" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf -- "$work" "$installed"
}
trap cleanup EXIT
dpkg-query -L mirrowvpn mirrowvpn-demo >"$installed"

check "starting the installed program against the installed stand-ins"
# A home of its own, so the run neither reads nor leaves anything in the caller's.
(
  unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
  export HOME=$work/home XDG_RUNTIME_DIR=$work/run
  export QT_QPA_PLATFORM=offscreen
  mkdir -m 700 -p "$HOME" "$XDG_RUNTIME_DIR"
  exec mirrowvpn-demo
) >"$work/demo.log" 2>&1 &
demo=$!
# The program's readiness line, as the start-up benchmark waits for it: its first screen is up.
for _ in $(seq 600); do
  grep -qs "MirrowVPN: ready" "$work/demo.log" && break
  kill -0 "$demo" 2>/dev/null || break
  sleep 0.1
done
grep -qs "MirrowVPN: ready" "$work/demo.log" || { cat "$work/demo.log" >&2; fail "the installed program did not get ready"; }
kill "$demo"
wait "$demo" 2>/dev/null || true
demo=""

check "the installed desktop entry and AppStream file"
desktop-file-validate /usr/share/applications/mirrowvpn.desktop
appstreamcli validate --no-net /usr/share/metainfo/com.brindwell.mirrowvpn.metainfo.xml

check "purging"
$SUDO apt-get purge -y -qq mirrowvpn mirrowvpn-demo >/dev/null
left=()
exists() { [ -e "$1" ] || [ -L "$1" ]; }
while IFS= read -r path; do
  case $path in
    # Folders other packages share stay; the packages' own must go.
    */mirrowvpn | */mirrowvpn/* | */mirrowvpn-demo | */mirrowvpn-demo/*) exists "$path" && left+=("$path") ;;
    *) exists "$path" && [ ! -d "$path" ] && left+=("$path") ;;
  esac
done <"$installed"
((${#left[@]} == 0)) || fail "left behind after the purge: ${left[*]}"
status=$(dpkg-query -W -f='${db:Status-Abbrev}\n' mirrowvpn mirrowvpn-demo 2>/dev/null || true)
if grep -q '^.i' <<<"$status"; then
  fail "a package is still installed"
fi
check "both packages built, installed, started and purged cleanly"
