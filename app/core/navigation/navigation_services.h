#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "root_view.h"

class QWidget;

namespace mirrow::app {

// What navigation needs from the rest of the app: the session, the account actions, the remote
// configuration, placeholders, and which hosts are the service's own. The top of the app fills these in
// (app/routes.cpp); each has a safe default so navigation works before the part behind it exists.
struct NavigationServices {
    // The screen that is up, where app links and the links of callers without a page open. Default: none
    // is ever up; the top of the app points it at its root view.
    RootView *rootView = &noRootView();
    // Whether the view tree's user model holds a signed-in session.
    std::function<bool(QWidget *context)> isSignedIn;
    // The route actions "logout", "deleteAccount" and "repairNetwork"; each starts its work and returns.
    std::function<void(QWidget *context)> signOut;
    std::function<void(QWidget *context)> confirmAccountDeletion;
    std::function<void(QWidget *context)> runNetworkRepair;
    // The content of the "backupDomain" dialog; empty while the panel does not exist.
    std::function<QWidget *()> backupDomainPanel;
    // The configured link of a contact entry ("liveChat", "telegram", ...); none when it has none.
    std::function<std::optional<QString>(const QString &entry)> contactLink;
    // A remote-configuration value; none when absent.
    std::function<std::optional<QString>(const QString &key)> configValue;
    std::function<bool()> nodeRegionMasking;
    std::function<QString()> anonymousStartPage;
    // Whether the app version lies outside the bounds (an empty bound is ignored).
    std::function<bool(const QString &maximum, const QString &minimum)> isVersionOutside;
    // Fills "{{name}}" placeholders with the app's values, the given ones winning.
    std::function<QString(const QString &text, const QVariantMap &placeholders)> fillPlaceholders;
    // The values of the secret placeholders "token", "uid" and "name" for the current session.
    std::function<QVariantMap()> sessionPlaceholders;
    // Logs an analytics event without waiting for it.
    std::function<void(const QString &name, const QVariantMap &parameters)> logEvent;
    // Whether a host belongs to the service.
    std::function<bool(const QString &host)> isServiceHost;
    // No program opened an outside link (no browser, no mail client): the user is told, with the address
    // to copy (without the session's secret values).
    std::function<void(const QString &address)> linkNotOpened;

    static NavigationServices defaults();
};

NavigationServices &navigationServices();

// Fills only the given placeholders: "{{" or more, the shortest run on one line, "}}" or more; the name is
// the match without its outer two braces on each side; a name without a value stays as written.
QString fillGivenPlaceholders(const QString &text, const QVariantMap &placeholders);

}  // namespace mirrow::app
