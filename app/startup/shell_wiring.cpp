#include "shell_wiring.h"

#include <memory>

#include "core/guarded_scope.h"
#include "core/service_locator.h"
#include "startup/splash/host_reacquisition.h"
#include "startup/splash/splash_hooks.h"
#include "ui/shell/dialogs/loading_overlay.h"
#include "ui/shell/shell_services.h"
#include "ui/shell/skin/skin.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {
namespace {

std::shared_ptr<VpnController> controller() { return ServiceLocator::instance().getIfReady<VpnController>(); }

}  // namespace

void installShellWiring()
{
    // The warning button finds a host for the current identity; the test button returns to the defaults.
    shellServices().reacquireHost = [](QWidget *, bool keepApp) {
        ReacquireOptions options;
        options.hostGet = keepApp;
        detach(reacquireHost(options));
    };

    SplashHooks &hooks = splashHooks();
    // One overlay at a time: the reacquisition shows it and dismisses it when it ends.
    auto overlay = std::make_shared<LoadingOverlayController>(newLoadingOverlayController());
    hooks.showLoadingOverlay = [overlay](QWidget *context) {
        *overlay = newLoadingOverlayController();
        showLoadingOverlay(*overlay, context);
    };
    hooks.dismissLoadingOverlay = [overlay] { dismissLoadingOverlay(*overlay); };
    // Back on the default app id, pages built from now on wear that id's skin.
    hooks.useDefaultTheme = [] { recreateSkin(); };
    hooks.setGlobalMode = [](bool global) -> QCoro::Task<> {
        if (auto vpn = controller())
            co_await vpn->setGlobalMode(global);
    };
    hooks.applyRouting = [](bool) -> QCoro::Task<> {
        if (auto vpn = controller())
            co_await vpn->applyRouting();
    };
}

}  // namespace mirrow::app
