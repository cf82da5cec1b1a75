#pragma once

#include <QPointer>

#include "config/config_refresh.h"
#include "config/identity_switch.h"
#include "core/config/config_dependents.h"
#include "vpn/update/update_check.h"

namespace mirrow::app {

class NodesStore;
class UserModel;

// What the UI context's configuration starts: the locator's VPN controller reads its settings, the menus and
// the content placements load, and the screen's refreshes reach the tours and the root view's session and
// node store, attached once they exist (before that there is nothing of theirs to refresh).
class UiConfigFollowers final : public ConfigTunnelSettings,
                                public ConfigMenus,
                                public ConfigScreenRefreshes,
                                public ConfigPlacements {
public:
    void applySplitModeConfig() override;
    void applyInternetTestConfig() override;
    void loadMenusFromConfig() override;
    void refreshInAppMessages() override;
    void refreshRegionNames(const QString &language, OptionalTimeout timeout) override;
    void loadTourContents(const QString &language, OptionalTimeout timeout) override;
    QCoro::Task<bool> refreshPlacements(QString language, OptionalTimeout timeout) override;
    void clearAdFailures() override;

    void attach(UserModel *users, NodesStore *nodes);

private:
    QPointer<UserModel> m_users;
    QPointer<NodesStore> m_nodes;
};

// The UI context's one.
UiConfigFollowers &uiConfigFollowers();

// The UI context's configuration: the app's root view, the followers above and the UI's notifications.
ConfigDependents uiConfigDependents();

// A background job's: no screen, no tunnel, menus or placements of its own; only its notifications follow.
ConfigDependents backgroundConfigDependents();

// The UI context's configuration refresh, over uiConfigDependents(): what the UI's parts are handed.
ConfigRefresh &uiConfigRefresh();

// The UI's update check: its prompts over the app's root view, after the UI's configuration, and the kit's
// download dialog.
UpdateDependencies uiUpdateDependencies();

// What follows the identity switch of the root view's override form: the skin and the theme, the root view's
// node store (attached once it exists) and the way home with its confirmation.
class UiIdentitySwitchFollowers final : public IdentitySwitchFollowers {
public:
    void recreateSkin() override;
    void refreshNodes(bool planTimeLeft) override;
    QCoro::Task<> returnHomeAndConfirm() override;

    void attach(NodesStore *nodes);

private:
    QPointer<NodesStore> m_nodes;
};

// The UI context's one.
UiIdentitySwitchFollowers &uiIdentitySwitchFollowers();

// The root view's identity switch.
IdentitySwitchDependencies uiIdentitySwitchDependencies();

}  // namespace mirrow::app
