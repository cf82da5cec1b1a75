#pragma once

namespace mirrow::app {

// Points the account requests' tunnel entries (guest proof, public address) at the execution context's
// VpnController, looked up at each call. Made by every VpnController; installing again changes nothing.
void installVpnAccountHooks();

}  // namespace mirrow::app
