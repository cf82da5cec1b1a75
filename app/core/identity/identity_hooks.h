#pragma once

namespace mirrow::app {

// Run around every change of the app id or the language. This platform has nothing to do there.
inline void beforeIdentityChange() {}
inline void afterIdentityChange() {}

// This build is a desktop client: start-up steps for mobile platforms do nothing, desktop steps run.
constexpr bool isDesktopPlatform() { return true; }
constexpr bool isMobilePlatform() { return false; }

}  // namespace mirrow::app
