#pragma once

#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

class AccountDeletionUi;
class ApiClient;
class PreferencesStore;
class RootView;
class UserModel;

// The core services a model works through. Either may be missing (a model made before the services exist, or
// a test); what needs a missing one does nothing or fails through the model's error path.
struct UserModelServices {
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<PreferencesStore> preferences;

    // The locator's services that are ready.
    static UserModelServices fromLocator();
};

// What the session needs of the tunnel when a session ends: whether it is up, and switching it off.
class TunnelSwitchOff {
public:
    virtual ~TunnelSwitchOff() = default;
    virtual bool isUp() const = 0;
    // Completes when the tunnel is down.
    virtual QCoro::Task<> switchOff() = 0;
};

// How a new session reaches the host: the privileged helper's back-end takes it at once while the tunnel is
// down; the packet tunnel gets it at the next connect.
class SessionHandOver {
public:
    virtual ~SessionHandOver() = default;
    // Whether the host runs the privileged-helper back-end.
    virtual bool helperMode() const = 0;
    // Sends the installed session to the host ("set_token").
    virtual void pushToken() = 0;
};

// The per-user records a new user starts fetching; neither is waited for.
class UserRecordRefreshes {
public:
    virtual ~UserRecordRefreshes() = default;
    virtual void refreshCheckInStatus(UserModel &model) = 0;
    virtual void refreshInAppMessages(UserModel &model) = 0;
};

// What follows the session elsewhere in the app.
class SessionFollowers {
public:
    virtual ~SessionFollowers() = default;
    // A new kind of user: the configured menus and the content placements follow it.
    virtual void userKindChanged() = 0;
    // The account's data leaves the device (a sign-out, a deletion): the store model forgets its lists.
    virtual void accountLeft() = 0;
};

// What an account deletion clears or restarts beyond the session.
class AccountDeletionFollowers {
public:
    virtual ~AccountDeletionFollowers() = default;
    // Forgets the chosen node; completes when it is forgotten.
    virtual QCoro::Task<> dropNodeSelection() = 0;
    // Runs the automatic update check again that the deletion's dialogs interrupted.
    virtual void recheckForUpdate() = 0;
};

// The two texts the host's VPN core gives for guest requests; the app forwards them without reading them.
struct TunnelProof {
    QString securityVersion;
    QString sign;
};

// What the account requests need of the tunnel side.
class AccountTunnelFacts {
public:
    virtual ~AccountTunnelFacts() = default;
    // The tunnel's two properties as known now; empty texts while unknown.
    virtual TunnelProof tunnelProof() const = 0;
    // Loads the properties from the host; completes after at most 5 s whatever the host does.
    virtual QCoro::Task<> loadTunnelProof() = 0;
    // The current public address, else the last one whose ISP details were recorded; empty when unknown.
    virtual QString publicAddress() const = 0;
};

// Everything the session module takes from outside it; built in app/startup/ alone (a background job builds
// its own). The references outlive every model made with them.
struct SessionDependencies {
    UserModelServices services;
    TunnelSwitchOff &tunnel;
    SessionHandOver &handOver;
    UserRecordRefreshes &records;
    SessionFollowers &followers;
    AccountDeletionFollowers &deletion;
    AccountTunnelFacts &tunnelFacts;
    // The screen the session's dialogs show over (the device-logged-out dialog) and that returns home after
    // them; noRootView() for a context without one.
    RootView &root;
    // What the account deletion shows on the page that asked: the typed confirmation, the loading overlay.
    AccountDeletionUi &deletionUi;
};

}  // namespace mirrow::app
