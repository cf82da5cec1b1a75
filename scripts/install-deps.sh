#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need. Quick when everything is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-qpa-plugins qt6-svg-dev
  qcoro-qt6-dev
  libssl-dev libqrencode-dev libphonenumber-dev qtkeychain-qt6-dev libsqlite3-dev
  # QtKeychain reaches the desktop's Secret Service through libsecret, which it loads when it needs it.
  libsecret-1-0
  libcpp-httplib-dev rapidjson-dev coturn
  libgtest-dev libgmock-dev googletest libbenchmark-dev libzbar-dev
  clang-16 libclang-rt-16-dev
  xvfb xauth x11-apps imagemagick libxcb1-dev xdotool
  dbus dunst faketime
  iproute2
  # The skins' fonts: the text's family (URW Gothic) and its fallback, the Chinese texts' and the icons'.
  ca-certificates fonts-urw-base35 fonts-dejavu-core fonts-noto-cjk
  fonts-material-design-icons-iconfont fonts-materialdesignicons-webfont iso-flags-svg
)
# The Debian packages' build and checks (scripts/package.sh, scripts/package-check.sh).
packages+=(dpkg-dev lintian desktop-file-utils appstream)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
