#include "hook_entries.h"

namespace mirrow::app {

std::vector<HookEntry> appHookEntries()
{
    // No part reaches another through a hook table any more.
    return {};
}

}  // namespace mirrow::app
