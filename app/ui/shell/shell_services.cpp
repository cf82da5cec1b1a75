#include "shell_services.h"

#include "core/logs/app_log.h"

namespace mirrow::app {

ShellServices ShellServices::defaults()
{
    ShellServices services;
    services.reacquireHost = [](QWidget *, bool keepApp) {
        debugLog(QStringLiteral("Host reacquisition is not available in this build (keepApp %1)").arg(keepApp));
    };
    return services;
}

ShellServices &shellServices()
{
    static ShellServices services = ShellServices::defaults();
    return services;
}

}  // namespace mirrow::app
