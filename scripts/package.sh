#!/usr/bin/env bash
# Builds the Debian packages into build/ (PACKAGE_OUT_DIR names another folder):
#   mirrowvpn_<version>_<arch>.deb        the program, its desktop entry, icons, AppStream file, polkit action
#   mirrowvpn-demo_<version>_<arch>.deb   the stand-ins (fake service, helper, tunnel, VPN core) and the
#                                         mirrowvpn-demo launcher that runs the installed program on them
# The build folder (build, the test command's, or PACKAGE_BUILD_DIR) is configured with Debian's hardening
# flags (scripts/release-flags.sh, as the test command configures it) and builds what the packages carry; its install rules (cmake/Install.cmake) lay
# each package out in a staging folder, from which dpkg-deb builds it. See docs/packaging.md.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=${PACKAGE_BUILD_DIR:-build}
out=${PACKAGE_OUT_DIR:-build}
jobs=${PACKAGE_JOBS:-$(nproc)}
maintainer=${PACKAGE_MAINTAINER:-"MirrowVPN packagers <packages@brindwell.com>"}
stage() { echo "package: $*"; }

source scripts/release-flags.sh
stage "building in $build"
cmake -S . -B "$build" "${release_configure_args[@]}" >/dev/null
cmake --build "$build" --parallel "$jobs" --target MirrowVPN fake-core fake-service fake-helper fake-tunnel

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
mkdir -p "$out"

is_elf() { [ "$(head -c 4 -- "$1" | od -An -c | tr -d ' ')" = '177ELF' ]; }

# Lays component $1 out as package $2 in $build/stage/$2 with its control files, and builds it.
build_package() {
  local component=$1 package=$2 depends_extra=$3 summary=$4 description=$5
  local root
  root=$(realpath -m -- "$build/stage/$package")
  rm -rf -- "$root"
  DESTDIR=$root cmake --install "$build" --component "$component" --strip >/dev/null

  # What dh_strip also drops: the compiler's notes, which no run needs.
  local file
  while IFS= read -r -d '' file; do
    is_elf "$file" && strip --remove-section=.comment --remove-section=.note -- "$file"
  done < <(find "$root" -type f -print0)

  # Folders 0755; programs (executables and scripts) 0755; everything else, shared libraries too, 0644.
  find "$root" -type d -exec chmod 0755 {} +
  while IFS= read -r -d '' file; do
    if is_elf "$file"; then
      case $file in *.so | *.so.*) chmod 0644 -- "$file" ;; *) chmod 0755 -- "$file" ;; esac
    elif [ "$(head -c 2 -- "$file")" = '#!' ]; then
      chmod 0755 -- "$file"
    else
      chmod 0644 -- "$file"
    fi
  done < <(find "$root" -type f -print0)

  # Manual pages are kept compressed.
  find "$root/usr/share/man" -type f -name '*.[1-9]' -exec gzip -9n {} + 2>/dev/null || true
  local doc=$root/usr/share/doc/$package
  mkdir -p "$doc"
  printf '%s (%s) unstable; urgency=medium\n\n  * Built from the MirrowVPN sources.\n\n -- %s  %s\n' \
    "$package" "$version" "$maintainer" "$(date -R -d "@${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}")" |
    gzip -9n >"$doc/changelog.gz"
  chmod 0644 "$doc/changelog.gz"

  # The libraries every binary needs, with the versions their symbols need (dpkg-shlibdeps reads a
  # control file of a source package, so it runs in a folder with a small one).
  local binaries=() shlibs=$build/stage/shlibs-$package
  while IFS= read -r -d '' file; do is_elf "$file" && binaries+=("-e$file"); done < <(find "$root" -type f -print0)
  rm -rf -- "$shlibs" && mkdir -p "$shlibs/debian"
  printf 'Source: mirrowvpn\n\nPackage: %s\nArchitecture: any\n' "$package" >"$shlibs/debian/control"
  local depends
  depends=$(cd "$shlibs" && dpkg-shlibdeps -O --warnings=0 "${binaries[@]}" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p')
  [ -n "$depends" ] || { echo "package: no library dependencies found for $package" >&2; exit 1; }
  [ -n "$depends_extra" ] && depends="$depends_extra, $depends"

  mkdir -p "$root/DEBIAN"
  {
    printf 'Package: %s\nVersion: %s\nArchitecture: %s\nMaintainer: %s\n' "$package" "$version" "$arch" "$maintainer"
    printf 'Installed-Size: %s\nDepends: %s\n' "$(du -sk --exclude=DEBIAN "$root" | cut -f1)" "$depends"
    # pkexec installs the helper; QtKeychain loads libsecret only at run time (dpkg-shlibdeps cannot see
    # it), and without it the secrets go to the encrypted file instead of the user's keyring.
    [ "$package" = mirrowvpn ] && printf 'Recommends: pkexec, libsecret-1-0\n'
    printf 'Section: net\nPriority: optional\nDescription: %s\n%s\n' "$summary" "$description"
  } >"$root/DEBIAN/control"
  (cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
  chmod 0644 "$root/DEBIAN/md5sums"
  if [ -d "packaging/debian/$package" ]; then
    install -m 0755 "packaging/debian/$package"/* "$root/DEBIAN/"
  fi
  dpkg-deb --root-owner-group -Zxz --build "$root" "$out/${package}_${version}_${arch}.deb" >/dev/null
  echo "package: $out/${package}_${version}_${arch}.deb"
}

stage "laying out the packages"
# What the program reads from the system besides libraries: the skins' text fonts, the icon fonts, the flag
# set, a CJK font for the Chinese texts, and the SVG picture plug-in the flags and icons are read with.
product_data_depends="fonts-urw-base35, fonts-dejavu-core, fonts-material-design-icons-iconfont, \
fonts-materialdesignicons-webfont, iso-flags-svg, fonts-noto-cjk | fonts-wqy-microhei, libqt6svg6"
build_package product mirrowvpn "$product_data_depends" "desktop client of the MirrowVPN service" \
" MirrowVPN connects this computer to the MirrowVPN subscription VPN service:
 sign in or take the guest trial, choose a region and switch the tunnel on
 and off with one button. The VPN core library and the privileged helper
 are supplied with the service; mirrowvpn-demo tries the program without it."
build_package demo mirrowvpn-demo "mirrowvpn (= $version)" "stand-ins to try MirrowVPN without its service" \
" Local stand-ins of the MirrowVPN service, its privileged helper, its packet
 tunnel and its VPN core library, all on 127.0.0.1, and the mirrowvpn-demo
 command, which runs the installed MirrowVPN against them. For trying the
 program and for tests; it reaches no outside host."
