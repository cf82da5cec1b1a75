/*
 * Connects the splash interfaces to the real overlay, tunnel controller, advertisements,
 * notifications and data models. The adapters are function-local statics, because
 * SplashDependencies holds references that must stay valid as long as the road runs. The node and
 * access refreshes do nothing until attach has handed over their models.
 */
#include "splash_wiring.h"

#include "api/access/access_model.h"
#include "api/api_client.h"
#include "config_wiring.h"
#include "content_wiring.h"
#include "core/guarded_scope.h"
#include "core/notifications/notification_start.h"
#include "core/service_locator.h"
#include "shell_wiring.h"
#include "ui/navigator_root_view.h"
#include "ui/notifications/permission_dialog.h"
#include "ui/shell/dialogs/loading_overlay.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {
namespace {

// One overlay at a time: the reacquisition shows it and dismisses it when it ends.
class KitSplashShell final : public SplashShell {
public:
    void showLoadingOverlay(QWidget *context) override
    {
        // Each show gets a new controller and dismissal acts on the latest, so an overlay must be
        // dismissed before the next is shown.
        m_overlay = newLoadingOverlayController();
        app::showLoadingOverlay(m_overlay, context);
    }
    void dismissLoadingOverlay() override { app::dismissLoadingOverlay(m_overlay); }
    void useDefaultTheme() override { recreateSkinAndTheme(); }

private:
    LoadingOverlayController m_overlay = newLoadingOverlayController();
};

// The routing of the context's tunnel controller; nothing before it exists.
class ControllerSplashRouting final : public SplashRouting {
public:
    QCoro::Task<> setGlobalMode(bool global) override
    {
        // Looked up at each call, so a controller that becomes ready after the wiring was built is
        // still used.
        if (auto vpn = ServiceLocator::instance().getIfReady<VpnController>())
            co_await vpn->setGlobalMode(global);
    }
    QCoro::Task<> applyRouting() override
    {
        if (auto vpn = ServiceLocator::instance().getIfReady<VpnController>())
            co_await vpn->applyRouting();
    }
};

class ContentSplashAds final : public SplashAds {
public:
    bool adsLoading() const override
    {
        auto &locator = ServiceLocator::instance();
        // A client that is not ready counts as not loading, so the launch task does not wait for
        // it.
        return locator.isReady<ApiClient>() && locator.get<ApiClient>()->marks().isInFlight(QStringLiteral("ads"));
    }
    void showRegionAd(const QString &region) override { showRegionAdLater(region); }
};

class LocalSplashNotifications final : public SplashNotifications {
public:
    QCoro::Task<> initNotifications(bool force) override
    {
        return app::initNotifications(appRootView(), InitNotificationsOptions{force});
    }
    QCoro::Task<> checkPermission(QWidget *context) override { return checkNotificationPermissionAtSplash(context); }
};

}  // namespace

void UiSplashRefreshes::refreshNodes(bool planActive, std::optional<std::chrono::milliseconds> timeout)
{
    // Without an attached model the request is dropped, not queued.
    if (m_nodes)
        detach(m_nodes->refreshNodes(false, timeout, planActive));
}

QCoro::Task<> UiSplashRefreshes::refreshAccesses(QString token, std::optional<std::chrono::milliseconds> timeout)
{
    // An empty token is still passed as a present value, not as a missing one. Without a model the
    // task completes at once.
    if (const QPointer<AccessModel> accesses = m_accesses)
        co_await accesses->refreshAccesses(std::optional<QString>(token), timeout);
}

// Both refreshes use the models given last; a null one turns its refresh into a no-op.
void UiSplashRefreshes::attach(NodesStore *nodes, AccessModel *accesses)
{
    m_nodes = nodes;
    m_accesses = accesses;
}

UiSplashRefreshes &uiSplashRefreshes()
{
    static UiSplashRefreshes refreshes;
    return refreshes;
}

SplashDependencies uiSplashDependencies()
{
    // Created on the first call and shared by later ones, so every returned struct refers to the
    // same adapters.
    static KitSplashShell shell;
    static ControllerSplashRouting routing;
    static ContentSplashAds ads;
    static LocalSplashNotifications notifications;
    return SplashDependencies{shell, uiSplashRefreshes(), routing, ads, notifications, uiConfigRefresh()};
}

SplashRoad &uiSplashRoad()
{
    // The road copies the dependencies once, on the first call.
    static SplashRoad road(uiSplashDependencies());
    return road;
}

}  // namespace mirrow::app
