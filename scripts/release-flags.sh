# Sourced by scripts/test.sh and scripts/package.sh: the configure arguments of a release build, with
# Debian's compiler and linker flags and every hardening feature (BIND_NOW, FORTIFY, stack protector,
# RELRO, PIE), without debug information, which the packages strip anyway. The tests run the build that
# ships, and the package reuses the test build's objects instead of compiling everything a second time.
# Sets the array release_configure_args.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g DEB_CFLAGS_MAINT_STRIP=-g
release_cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
release_ldflags=$(dpkg-buildflags --get LDFLAGS)
release_configure_args=(
  -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
  -DCMAKE_CXX_FLAGS="$release_cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$release_ldflags"
  -DCMAKE_SHARED_LINKER_FLAGS="$release_ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$release_ldflags"
)
