#pragma once

namespace mirrow::app {

class ChosenNode;

// The node chosen in the node store of the running view tree (NodesStore::active()), for the controller's
// "set_hive"; none before the root view or while nothing is chosen.
const ChosenNode &activeNodeChoice();

// Connects the VPN controller to what calls it without knowing it: each application of the remote
// configuration (split modes, connection test) and the tray's region line. Each entry finds the locator's
// controller when it runs and does nothing without one.
void installVpnWiring();

}  // namespace mirrow::app
