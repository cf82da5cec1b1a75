/*
 * Builds the process-wide registry on first use and shares it thereafter.
 */
#include "platform_registry.h"

namespace mirrow::platform {

PlatformRegistry &registry()
{
    static PlatformRegistry instance;
    return instance;
}

}  // namespace mirrow::platform
