#pragma once

#include <vector>

#include "core/wiring/unconnected.h"

namespace mirrow::app {

// Every entry of the hooks tables the parts reach each other through, named "table.entry", with whether
// the composition root connected it. The whole-start check reads it.
std::vector<HookEntry> appHookEntries();

}  // namespace mirrow::app
