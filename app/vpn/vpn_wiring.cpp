#include "vpn_wiring.h"

#include "api/session/session_hooks.h"
#include "core/config/config_dependents.h"
#include "core/guarded_scope.h"
#include "core/navigation/navigation_services.h"
#include "core/service_locator.h"
#include "vpn_controller.h"

namespace mirrow::app {
namespace {

std::shared_ptr<VpnController> controller()
{
    auto &locator = ServiceLocator::instance();
    return locator.isReady<VpnController>() ? locator.get<VpnController>() : nullptr;
}

QCoro::Task<> repair(std::shared_ptr<VpnController> vpn, QWidget *context)
{
    co_await vpn->runNetworkRepair(context);
}

QCoro::Task<> turnOffTunnel()
{
    if (auto vpn = controller())
        co_await vpn->turnOff();
}

}  // namespace

void installVpnWiring()
{
    ConfigDependents &dependents = configDependents();
    dependents.applySplitModeConfig = [] {
        if (auto vpn = controller())
            vpn->applySplitModeConfig();
    };
    dependents.applyInternetTestConfig = [] {
        if (auto vpn = controller())
            vpn->applyInternetTestConfig();
    };

    SessionHooks &hooks = sessionHooks();
    hooks.turnOff = [] { return turnOffTunnel(); };
    hooks.pushToken = [] {
        if (auto vpn = controller())
            detach(vpn->pushToken());
    };

    navigationServices().runNetworkRepair = [](QWidget *context) {
        if (auto vpn = controller())
            detach(repair(vpn, context));
    };
}

}  // namespace mirrow::app
