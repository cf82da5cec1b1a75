/*
 * Passes what a configuration refresh or an identity switch sets off on to the controller, menus,
 * placements, tours and stores. One followers object serves the refresh under four interfaces. The
 * stores come in through attach() once the root view exists; before that, and after they are
 * destroyed, their QPointers are null and the calls that need them do nothing. Coroutines started
 * from the void methods are detached, so the caller gets neither their end nor their result.
 */
#include "config_wiring.h"

#include "api/content/content_placements.h"
#include "api/messages/in_app_messages.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/service_locator.h"
#include "notification_wiring.h"
#include "shell_wiring.h"
#include "tour_wiring.h"
#include "ui/menus/menu_lists.h"
#include "ui/navigator_root_view.h"
#include "ui/shell/update_download_dialog.h"
#include "ui/tour/tour_contents.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {
namespace {

// Asked again on each call rather than kept, so the settings reach the controller as soon as it is
// ready; null until then, which both callers test.
std::shared_ptr<VpnController> configuredController() { return ServiceLocator::instance().getIfReady<VpnController>(); }

}  // namespace

void UiConfigFollowers::applySplitModeConfig()
{
    if (auto vpn = configuredController())
        vpn->applySplitModeConfig();
}

void UiConfigFollowers::applyInternetTestConfig()
{
    if (auto vpn = configuredController())
        vpn->applyInternetTestConfig();
}

void UiConfigFollowers::loadMenusFromConfig() { loadMenusFromConfigLater(); }

void UiConfigFollowers::refreshInAppMessages()
{
    if (m_users)
        detach(app::refreshInAppMessages(*m_users));
}

// A configuration for another language brings the region names in it.
void UiConfigFollowers::refreshRegionNames(const QString &language, OptionalTimeout timeout)
{
    if (m_nodes)
        detach(m_nodes->refreshRegionNames(false, language, timeout));
}

void UiConfigFollowers::loadTourContents(const QString &language, OptionalTimeout timeout)
{
    // Captures nothing and takes its arguments by value: the coroutine's frame then owns the
    // language, which a reference would lose once this method returns.
    auto load = [](OptionalTimeout limit, QString lang) -> QCoro::Task<> {
        co_await app::loadTourContents(uiTourDependencies(), limit, lang);
    };
    detach(load(timeout, language));
}

QCoro::Task<bool> UiConfigFollowers::refreshPlacements(QString language, OptionalTimeout timeout)
{
    // The optional is filled whatever the text, so even an empty language goes on as a requested
    // one.
    std::optional<QString> requested = std::move(language);
    QCoro::Task<bool> refreshing = ContentPlacements::refreshPlacements(appRootView(), timeout, std::move(requested));
    const bool changed = co_await std::move(refreshing);
    co_return changed;
}

void UiConfigFollowers::clearAdFailures() { ContentPlacements::clearAdUnitFailures(); }

// Replaces both stores at once; a null for either turns its refreshes off again.
void UiConfigFollowers::attach(UserModel *users, NodesStore *nodes)
{
    m_users = users;
    m_nodes = nodes;
}

UiConfigFollowers &uiConfigFollowers()
{
    static UiConfigFollowers followers;
    return followers;
}

ConfigDependents uiConfigDependents()
{
    UiConfigFollowers &followers = uiConfigFollowers();
    // The followers stand here as tunnel, menus, screen and placements, in that order.
    return ConfigDependents{appRootView(), followers, followers, followers, followers,
                            configuredNotificationsOf(NotificationContext::Ui)};
}

ConfigDependents backgroundConfigDependents()
{
    // Everything but the notifications comes from the empty set, so a job in its own thread never
    // touches the UI's followers or their stores.
    const ConfigDependents none = noConfigDependents();
    return ConfigDependents{none.rootView, none.tunnel, none.menus, none.screen, none.placements,
                            configuredNotificationsOf(NotificationContext::BackgroundJob)};
}

ConfigRefresh &uiConfigRefresh()
{
    // Made on the first call, which the start makes before the root view exists; stores attached
    // later are still reached, through the one followers object.
    static ConfigRefresh refresh(uiConfigDependents());
    return refresh;
}

UpdateDependencies uiUpdateDependencies()
{
    return UpdateDependencies{appRootView(), uiConfigRefresh(), kitUpdateDialogs()};
}

void UiIdentitySwitchFollowers::recreateSkin() { recreateSkinAndTheme(); }

// The identity switch reloads the node lists the pages show.
void UiIdentitySwitchFollowers::refreshNodes(bool planTimeLeft)
{
    if (m_nodes)
        detach(m_nodes->refreshNodes(false, std::nullopt, planTimeLeft));
}

QCoro::Task<> UiIdentitySwitchFollowers::returnHomeAndConfirm() { return returnHomeAndConfirmSwitch(); }

void UiIdentitySwitchFollowers::attach(NodesStore *nodes) { m_nodes = nodes; }

UiIdentitySwitchFollowers &uiIdentitySwitchFollowers()
{
    static UiIdentitySwitchFollowers followers;
    return followers;
}

IdentitySwitchDependencies uiIdentitySwitchDependencies()
{
    // Shares the UI's single refresh, so a switch and the rest of the UI work on the same
    // configuration state.
    return IdentitySwitchDependencies{uiIdentitySwitchFollowers(), uiConfigRefresh()};
}

}  // namespace mirrow::app
