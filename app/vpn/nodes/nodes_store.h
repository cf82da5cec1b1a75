#pragma once

#include "core/listenable.h"

namespace mirrow::app {

// The node lists by type and region and the chosen node; the root view provides one to every page.
class NodesStore : public Listenable {
public:
    using Listenable::Listenable;
};

}  // namespace mirrow::app
