#pragma once

namespace mirrow::app {

class ChosenNode;

// The node chosen in the node store of the running view tree (NodesStore::active()), for the controller's
// "set_hive"; none before the root view or while nothing is chosen.
const ChosenNode &activeNodeChoice();

// Connects the VPN controller to what calls it without knowing it: the tray's region line.
void installVpnWiring();

}  // namespace mirrow::app
