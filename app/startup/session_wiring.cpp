/*
 * Assembles what a user session depends on, once for the UI and once for a background job, and the
 * bundle the root view is built from. Both kinds of session take the context's tunnel and share
 * one object for refreshing records; they differ in their followers, root view and deletion
 * dialogs. The UI's followers are a single object, so the store and nodes passed to attach serve
 * every bundle that refers to it. Without them, leaving an account resets no store and dropping
 * the node selection does nothing.
 */
#include "session_wiring.h"

#include "api/account/check_in.h"
#include "api/account/deletion_ui.h"
#include "api/content/content_placements.h"
#include "api/messages/in_app_messages.h"
#include "api/session/user_model.h"
#include "config_wiring.h"
#include "core/guarded_scope.h"
#include "home_wiring.h"
#include "shell_wiring.h"
#include "store/store_model.h"
#include "ui/home/views/kit_region_test_presenter.h"
#include "ui/menus/menu_lists.h"
#include "ui/navigator_root_view.h"
#include "ui/shell/account_deletion_dialogs.h"
#include "ui/store/store_model_services.h"
#include "navigation_wiring.h"
#include "vpn/context_tunnel.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/update/update_check.h"

namespace mirrow::app {
namespace {

// What follows a background job's session: the job's own content placements alone.
class BackgroundSessionFollowers final : public SessionFollowers, public AccountDeletionFollowers {
public:
    void userKindChanged() override { ContentPlacements::rotateAllPlacements(noRootView()); }
    void accountLeft() override {}
    QCoro::Task<> dropNodeSelection() override { co_return; }
    void recheckForUpdate() override {}
};

// Starts the refreshes without waiting, since the interface returns nothing to await. The app::
// qualifiers reach the free functions, which the members of the same name would otherwise hide.
class DetachedRecordRefreshes final : public UserRecordRefreshes {
public:
    void refreshCheckInStatus(UserModel &model) override { detach(app::refreshCheckInStatus(model)); }
    void refreshInAppMessages(UserModel &model) override { detach(app::refreshInAppMessages(model)); }
};

// One instance serves the UI's followers and the background bundle alike; it has no fields, so
// nothing carries over from one session to the other.
DetachedRecordRefreshes &recordRefreshes()
{
    static DetachedRecordRefreshes refreshes;
    return refreshes;
}

}  // namespace

void UiSessionFollowers::refreshCheckInStatus(UserModel &model)
{
    recordRefreshes().refreshCheckInStatus(model);
}

void UiSessionFollowers::refreshInAppMessages(UserModel &model)
{
    recordRefreshes().refreshInAppMessages(model);
}

void UiSessionFollowers::userKindChanged()
{
    loadMenusFromConfigLater();
    ContentPlacements::rotateAllPlacements(appRootView());
}

void UiSessionFollowers::accountLeft()
{
    if (m_store)
        m_store->resetStoreModel();
}

QCoro::Task<> UiSessionFollowers::dropNodeSelection()
{
    // The local pointer stays in the coroutine's frame while the drop is awaited, so a later
    // attach does not change which store this call works on.
    if (const QPointer<NodesStore> nodes = m_nodes)
        co_await nodes->dropNodeSelection();
}

void UiSessionFollowers::recheckForUpdate() { detach(checkForUpdateAutomatically(uiUpdateDependencies())); }

void UiSessionFollowers::attach(StoreModel *store, NodesStore *nodes)
{
    m_store = store;
    m_nodes = nodes;
}

UiSessionFollowers &uiSessionFollowers()
{
    static UiSessionFollowers followers;
    return followers;
}

SessionDependencies uiSessionDependencies()
{
    UiSessionFollowers &followers = uiSessionFollowers();
    ContextTunnel &tunnel = contextTunnel();
    // One followers object fills three places and the tunnel another three, so the order has to
    // match the members of SessionDependencies.
    return SessionDependencies{UserModelServices::fromLocator(), tunnel, tunnel, followers, followers, followers,
                               tunnel, appRootView(), kitDeletionUi()};
}

// The followers are static because the bundle refers to them and a session may outlive this call.
// They hold no state, so successive jobs can share them.
SessionDependencies backgroundSessionDependencies()
{
    static BackgroundSessionFollowers followers;
    ContextTunnel &tunnel = contextTunnel();
    return SessionDependencies{UserModelServices::fromLocator(), tunnel, tunnel, recordRefreshes(), followers,
                               followers, tunnel, noRootView(), plainAccountDeletionUi()};
}

NodesDependencies uiNodesDependencies()
{
    ContextTunnel &tunnel = contextTunnel();
    return NodesDependencies{tunnel, tunnel, tunnel, kitRegionTestPresenter(), kitRegionFlags()};
}

RootDependencies uiRootDependencies()
{
    return RootDependencies{uiSessionDependencies(), uiNodesDependencies(), uiNavigationDependencies(),
                            uiShellDependencies(), uiIdentitySwitchDependencies(), uiPageDependencies(),
                            appStoreServices()};
}

// A user's session keeps the tunnel it was built with, so that one is preferred; with a null user
// the calling context's tunnel is returned.
TunnelSwitchOff &tunnelOf(const UserModel *user)
{
    return user ? user->dependencies().tunnel : contextTunnel();
}

}  // namespace mirrow::app
