#pragma once

namespace mirrow::app {

// Connects the VPN controller to what calls it without knowing it: each application of the remote
// configuration (split modes, connection test), the node store's choice and the "repairNetwork" route
// action. Each entry finds the locator's controller when it runs and
// does nothing without one.
void installVpnWiring();

}  // namespace mirrow::app
