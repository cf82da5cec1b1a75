#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include "dialog_presenter.h"
#include "root_view.h"

class QWidget;

namespace mirrow::app {

// The session of the view tree a page sits in.
class NavigationSession {
public:
    virtual ~NavigationSession() = default;
    // Whether the tree's user model holds a signed-in session: the sign-in pages send such a user on.
    virtual bool isSignedIn(QWidget *context) const = 0;
    // The route action "logout": starts the user's sign-out and returns.
    virtual void signOut(QWidget *context) = 0;
    // The values of the secret placeholders "token", "uid" and "name" for the current session.
    virtual QVariantMap secretPlaceholders() const = 0;
};

// The route actions other modules carry out; each starts its work and returns.
class RouteActionRunners {
public:
    virtual ~RouteActionRunners() = default;
    // "deleteAccount": the typed confirmation, then the deletion.
    virtual void confirmAccountDeletion(QWidget *context) = 0;
    // "repairNetwork", once the user agreed to it.
    virtual void runNetworkRepair(QWidget *context) = 0;
};

// What the configuration tells links and routes.
class NavigationConfig {
public:
    virtual ~NavigationConfig() = default;
    // A remote-configuration value; none when absent.
    virtual std::optional<QString> value(const QString &key) const = 0;
    // The configured link of a contact entry ("liveChat", "telegram", ...); none when it has none.
    virtual std::optional<QString> contactLink(const QString &entry) const = 0;
    // Whether a host belongs to the service: only its https links get the session's secret values.
    virtual bool isServiceHost(const QString &host) const = 0;
};

// What decides where an app link leads.
class AppLinkRules {
public:
    virtual ~AppLinkRules() = default;
    // While regions are masked an anonymous user starts at `anonymousStartPage` whatever the link names.
    virtual bool nodeRegionMasking() const = 0;
    virtual QString anonymousStartPage() const = 0;
    // Whether the app version lies outside the bounds (an empty bound is ignored): such a link follows its
    // fallback.
    virtual bool isVersionOutside(const QString &maximum, const QString &minimum) const = 0;
};

// What navigation shows that the interface builds.
class NavigationViews {
public:
    virtual ~NavigationViews() = default;
    // No program opened an outside link (no browser, no mail client): the user is told, with the address
    // to copy (already without the session's secret values).
    virtual void linkNotOpened(const QString &address) = 0;
    // The content of the "backupDomain" dialog. A build without the panel shows the menus' entry disabled.
    virtual bool hasBackupDomainPanel() const = 0;
    virtual QWidget *backupDomainPanel() = 0;
};

// The analytics events of launches and route actions.
class NavigationEvents {
public:
    virtual ~NavigationEvents() = default;
    // Logs without waiting for it.
    virtual void logEvent(const QString &name, const QVariantMap &parameters) = 0;
};

// Everything navigation (links, routes, route actions, app links) takes from outside it; built in
// app/startup/ alone (uiNavigationDependencies) and handed to the root view, which makes its Navigation of it.
struct NavigationDependencies {
    // The screen that is up: app links and the links of callers without a page open there.
    RootView &root;
    // The dialogs of route actions, over the page that asked.
    DialogPresenter &dialogs;
    NavigationSession &session;
    RouteActionRunners &actions;
    NavigationConfig &config;
    AppLinkRules &appLinks;
    NavigationViews &views;
    NavigationEvents &events;
};

}  // namespace mirrow::app
