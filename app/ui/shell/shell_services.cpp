/*
 * Holds one process-wide table of callbacks, built by defaults() on the first shellServices()
 * call; callers get a reference, so an entry replaced later is seen everywhere.
 */
#include "shell_services.h"

#include "core/wiring/unconnected.h"

namespace mirrow::app {

ShellServices ShellServices::defaults()
{
    ShellServices services;
    leaveUnconnected(services.reacquireHost, "reacquireHost");
    leaveUnconnected(services.showProductTour, "showProductTour");
    leaveUnconnected(services.fetchSiteLogo, "fetchSiteLogo");
    return services;
}

ShellServices &shellServices()
{
    static ShellServices services = ShellServices::defaults();
    return services;
}

}  // namespace mirrow::app
