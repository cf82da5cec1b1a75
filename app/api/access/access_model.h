#pragma once

#include "core/listenable.h"

namespace mirrow::app {

// The user's enabled and disabled accesses; the root view provides one to every page.
class AccessModel : public Listenable {
public:
    using Listenable::Listenable;
};

}  // namespace mirrow::app
