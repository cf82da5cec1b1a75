#!/usr/bin/env bash
# CI, after the tests: builds both Debian packages, checks them with lintian (no errors), installs them with
# apt, starts the installed program (offscreen) against the installed stand-ins until its home screen is
# ready, checks the installed desktop entry and AppStream file, checks the helper's installed units with
# systemd and that the installed helper install finds them current, then purges both packages and checks
# that nothing they or the helper install wrote is left. Needs root (or sudo): it installs into the
# machine's system folders.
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
# The helper is supplied with the service, so this project's package has none: the unit check puts a
# stand-in where the bundle keeps it, and takes it away again before the purge.
helper_name=com.brindwell.app.helper
helper_file=/usr/lib/mirrowvpn/Contents/Library/LaunchServices/$helper_name
stand_in=""
remove_stand_in_helper() { [ -z "$stand_in" ] || $SUDO rm -rf -- "$stand_in"; stand_in=""; }
cleanup() {
  [ -n "$demo" ] && kill "$demo" 2>/dev/null || true
  wait 2>/dev/null || true
  remove_stand_in_helper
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

check "the helper's units"
units=/usr/lib/systemd/system
{ [ -f "$units/$helper_name.socket" ] && [ -f "$units/$helper_name.service" ]; } || fail "the helper's units are not installed"
if [ ! -e "$helper_file" ]; then
  [ ! -e /usr/lib/mirrowvpn/Contents/Library ] || fail "the package carries Contents/Library without the helper"
  stand_in=/usr/lib/mirrowvpn/Contents/Library
  $SUDO install -d -m 0755 "${helper_file%/*}"
  printf '#!/bin/sh\nexit 0\n' | $SUDO tee "$helper_file" >/dev/null
  $SUDO chmod 0755 "$helper_file"
fi
# The installed install script, as root, with a service manager that does nothing: with the package's
# units current it writes only the drop-ins that name the user, and copies nothing.
client_uid=${SUDO_UID:-$(id -u)}
said=$($SUDO /usr/lib/mirrowvpn/Contents/Resources/install-helper-service.sh --helper "$helper_file" \
  --name "$helper_name" --client-uid "$client_uid" --systemctl /bin/true)
drop_ins=("/etc/systemd/system/$helper_name.socket.d/client-$client_uid.conf"
  "/etc/systemd/system/$helper_name.service.d/client-$client_uid.conf")
for file in "${drop_ins[@]}"; do [ -f "$file" ] || fail "the helper install wrote no $file"; done
for file in "/etc/systemd/system/$helper_name.socket" "/etc/systemd/system/$helper_name.service" \
  "/usr/local/libexec/mirrowvpn/$helper_name"; do
  [ ! -e "$file" ] || fail "the helper install did not take the package's units as current ($said): it wrote $file"
done
# systemd's own reading of the units with those drop-ins, and of the manual page they name.
man_check=--man=no
command -v man >/dev/null && man_check=--man=yes
verified=$(systemd-analyze verify "$man_check" "$units/$helper_name.socket" "$units/$helper_name.service" 2>&1) ||
  fail "systemd-analyze verify: $verified"
[ -z "$verified" ] || fail "systemd-analyze verify: $verified"
remove_stand_in_helper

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
# And what the helper install and the socket's enabling wrote outside the packages' lists.
for path in "${drop_ins[@]%/*}" "/etc/systemd/system/sockets.target.wants/$helper_name.socket" \
  "/var/lib/systemd/deb-systemd-helper-enabled/$helper_name.socket.dsh-also" \
  "/var/lib/systemd/deb-systemd-helper-enabled/sockets.target.wants/$helper_name.socket" /usr/local/libexec/mirrowvpn; do
  exists "$path" && left+=("$path")
done
((${#left[@]} == 0)) || fail "left behind after the purge: ${left[*]}"
status=$(dpkg-query -W -f='${db:Status-Abbrev}\n' mirrowvpn mirrowvpn-demo 2>/dev/null || true)
if grep -q '^.i' <<<"$status"; then
  fail "a package is still installed"
fi
check "both packages built, installed, started and purged cleanly"
