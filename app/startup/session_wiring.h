#pragma once

#include <QPointer>

#include "api/session/session_dependencies.h"
#include "ui/root_app.h"
#include "vpn/nodes/nodes_dependencies.h"

namespace mirrow::app {

class NodesStore;
class StoreModel;

// What the session reaches in the rest of the UI context: the per-user refreshes, the menus and content
// placements that follow the user's kind, the store model and the chosen node that a departing account
// empties, and the update check a deletion interrupted. The stores are those the root view lends its pages,
// attached once they exist; before that there is nothing to empty.
class UiSessionFollowers final : public UserRecordRefreshes,
                                 public SessionFollowers,
                                 public AccountDeletionFollowers {
public:
    void refreshCheckInStatus(UserModel &model) override;
    void refreshInAppMessages(UserModel &model) override;
    void userKindChanged() override;
    void accountLeft() override;
    QCoro::Task<> dropNodeSelection() override;
    void recheckForUpdate() override;

    void attach(StoreModel *store, NodesStore *nodes);

private:
    QPointer<StoreModel> m_store;
    QPointer<NodesStore> m_nodes;
};

// The UI context's one.
UiSessionFollowers &uiSessionFollowers();

// The session of the root view: the locator's services, the context's tunnel, the UI's followers, the
// app's root view and the kit's deletion dialogs.
SessionDependencies uiSessionDependencies();

// The session a background job reads the stored sign-in into: its own services and tunnel (none), the
// per-user refreshes, and only its own content placements following the user's kind, for the menus and the
// store model belong to the UI. It has no screen: its deletion UI is the plain one.
SessionDependencies backgroundSessionDependencies();

// The node store of the root view: the context's tunnel, host and tunnel listeners, and the kit's region test
// look and flags.
NodesDependencies uiNodesDependencies();

// The root view's: its session and node store above, its shell, its identity switch and its pages'
// (uiPageDependencies).
RootDependencies uiRootDependencies();

// The tunnel that `user`'s session switches off, the calling context's without one.
TunnelSwitchOff &tunnelOf(const UserModel *user);

}  // namespace mirrow::app
