#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

#include "config_refresh.h"

namespace mirrow::app {

class AccessModel;
class LocaleModel;
class UserModel;

// The default app id: the brand alias's own identity.
inline constexpr const char *kDefaultAppId = "vesk";

// What the apply action needs of the form it was started from: its two fields, its busy state and its
// dialogs. The form may go away while the action runs: then every call changes nothing and shows nothing,
// and `isShown` answers false.
class OverrideForm {
public:
    virtual ~OverrideForm() = default;
    virtual bool isShown() const = 0;
    virtual QString hostText() const = 0;
    virtual void setHostText(const QString &text) = 0;
    virtual QString appIdText() const = 0;
    virtual void setAppIdText(const QString &text) = 0;
    virtual bool actionRunning() const = 0;
    virtual void beginAction() = 0;
    virtual void endAction() = 0;

    // The failure dialog: the translated message alone, or one paragraph per failure.
    virtual void showOverrideFailure(const QString &message, const QList<QJsonObject> &failures) = 0;
    // The app id holds a forbidden character.
    virtual void showInvalidAppId() = 0;
    // The user does not hold "admin" now: nothing was changed.
    virtual void showAdminRequired() = 0;
    // Whether the user agrees that the session travels to a host without TLS; false when the form went away.
    virtual QCoro::Task<bool> confirmUnencryptedHost(QString host) = 0;
};

// The models the switch reloads: those of the view tree the form stands in, read once when the action
// starts. Any may be gone by the time a step needs it; the switch then fails.
struct IdentitySwitchModels {
    QPointer<UserModel> users;
    QPointer<AccessModel> accesses;
    QPointer<LocaleModel> locale;
};

// What follows an identity switch in the layers above it.
class IdentitySwitchFollowers {
public:
    virtual ~IdentitySwitchFollowers() = default;
    // Builds the skin again for the current app id.
    virtual void recreateSkin() = 0;
    // Starts the node list's refresh (not waited for); the flag says the plan has time left.
    virtual void refreshNodes(bool planTimeLeft) = 0;
    // Opens home with the navigation stack emptied, then confirms the switch once the root page is back.
    virtual QCoro::Task<> returnHomeAndConfirm() = 0;
};

// Everything the identity switch takes from outside it; built in app/startup/ alone. The references outlive
// every switch.
struct IdentitySwitchDependencies {
    IdentitySwitchFollowers &followers;
    // The configuration of the form's context, fetched again for the new host and id.
    ConfigRefresh &config;
};

// How a typed API host may be used: https at once; http:// and tcp:// (the service's own transport)
// carry the session without TLS and need the user's consent; anything else is refused.
enum class HostTransport { Encrypted, Unencrypted, Unsupported };
HostTransport hostTransportOf(const QString &host);

// The apply action of the override form: tests the typed host (or lets discovery choose one for an empty
// field) and, once one answers, starts the identity switch. Runs only for a user who holds "admin" now.
// Completes when the host part is over; the identity switch may still run.
QCoro::Task<> applyHostOverride(IdentitySwitchDependencies dependencies, std::shared_ptr<OverrideForm> form,
                                IdentitySwitchModels models);

// Reloads everything that depends on the app id for the id of the form's field (empty: the default). The
// new id is saved ("app") and its secure store stays registered only once every step has succeeded; a
// failure puts the previous id, skin and secure store back.
QCoro::Task<> applyAppIdentity(IdentitySwitchDependencies dependencies, std::shared_ptr<OverrideForm> form,
                               IdentitySwitchModels models);

}  // namespace mirrow::app
