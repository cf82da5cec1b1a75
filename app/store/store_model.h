#pragma once

#include "core/listenable.h"

namespace mirrow::app {

// The store's plans, products and pay request; the root view provides one to every page.
class StoreModel : public Listenable {
public:
    using Listenable::Listenable;
};

}  // namespace mirrow::app
