#pragma once

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/account/deletion_ui.h"
#include "api/session/session_dependencies.h"
#include "api/session/user.h"
#include "async/async_result.h"
#include "core/navigation/root_view.h"

namespace mirrow::test {

// The session's neighbours as a test holds them: every call is counted, the tunnel's state, the host's
// back-end and the tunnel's properties are the test's to set, and nothing reaches another part of the app.
class FakeSessionNeighbours final : public app::TunnelSwitchOff,
                                    public app::SessionHandOver,
                                    public app::UserRecordRefreshes,
                                    public app::SessionFollowers,
                                    public app::AccountDeletionFollowers,
                                    public app::AccountTunnelFacts {
public:
    bool tunnelUp = false;
    // Whether the host runs the privileged-helper back-end.
    bool helperBackEnd = true;
    int turnOffs = 0;
    int tokenPushes = 0;
    int checkInRefreshes = 0;
    int inAppRefreshes = 0;
    int kindChanges = 0;
    int accountsLeft = 0;
    int nodeDrops = 0;
    int updateRechecks = 0;
    // A switch-off completes only once this is set, when a test holds the tunnel up.
    std::optional<AsyncEvent> tunnelDown;
    // Runs as a switch-off starts, after it is counted; a test makes the switch-off fail by throwing here.
    std::function<void()> onSwitchOff;
    // Runs at each new user kind, after it is counted.
    std::function<void()> onKindChange;
    app::TunnelProof proof;
    QString address;

    bool isUp() const override { return tunnelUp; }
    QCoro::Task<> switchOff() override
    {
        ++turnOffs;
        if (onSwitchOff)
            onSwitchOff();
        if (tunnelDown) {
            const AsyncEvent down = *tunnelDown;
            co_await down;
        }
        tunnelUp = false;
    }
    bool helperMode() const override { return helperBackEnd; }
    void pushToken() override { ++tokenPushes; }
    void refreshCheckInStatus(app::UserModel &) override { ++checkInRefreshes; }
    void refreshInAppMessages(app::UserModel &) override { ++inAppRefreshes; }
    void userKindChanged() override
    {
        ++kindChanges;
        if (onKindChange)
            onKindChange();
    }
    void accountLeft() override { ++accountsLeft; }
    QCoro::Task<> dropNodeSelection() override
    {
        ++nodeDrops;
        co_return;
    }
    void recheckForUpdate() override { ++updateRechecks; }
    app::TunnelProof tunnelProof() const override { return proof; }
    QCoro::Task<> loadTunnelProof() override { co_return; }
    QString publicAddress() const override { return address; }

    // A session made with these neighbours alone, over `services`, showing on `root`, its deletion asking
    // through `deletionUi`.
    app::SessionDependencies dependencies(app::UserModelServices services, app::RootView &root = app::noRootView(),
                                          app::AccountDeletionUi &deletionUi = app::plainAccountDeletionUi())
    {
        return app::SessionDependencies{std::move(services), *this, *this, *this, *this, *this, *this, root,
                                        deletionUi};
    }
};

// A session whose user a test installs by hand, for the code that acts for the context's session.
class FakeSessionUser final : public app::SessionUser {
public:
    std::optional<app::User> user;
    const std::optional<app::User> &installedUser() const override { return user; }
};

}  // namespace mirrow::test
