#pragma once

// Downward includes are allowed: the layer check must not name this line.
#include "core/reaches_up.h"
