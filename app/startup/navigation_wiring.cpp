#include "navigation_wiring.h"

#include <QPointer>
#include <QWidget>

#include "api/account/account_deletion.h"
#include "api/hosts/host_registry.h"
#include "api/session/user_model.h"
#include "core/analytics/analytics_service.h"
#include "core/config/remote_config.h"
#include "core/config/version_rules.h"
#include "core/guarded_scope.h"
#include "core/navigation/service_hosts.h"
#include "core/router/app_navigation.h"
#include "core/router/store_providers.h"
#include "core/service_locator.h"
#include "ui/backup_domain/backup_domain_panel.h"
#include "ui/navigator_root_view.h"
#include "ui/help/contact_page.h"
#include "ui/shell/dialogs/app_dialog_presenter.h"
#include "ui/shell/dialogs/link_not_opened.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {
namespace {

// The session of the user model the page's view tree lends; its secrets are those of the session the
// context acts as.
class ViewTreeSession final : public NavigationSession {
public:
    bool isSignedIn(QWidget *context) const override
    {
        const UserModel *users = readStore<UserModel>(context);
        return users && users->isSignedIn();
    }
    void signOut(QWidget *context) override
    {
        if (UserModel *users = readStore<UserModel>(context)) {
            SignOutOptions byUser;
            byUser.byUser = true;
            detach(users->signOut(std::move(byUser)));
        }
    }
    QVariantMap secretPlaceholders() const override
    {
        const std::optional<User> &user = HostRegistry::instance().sessionUser();
        if (!user)
            return QVariantMap{{"token", QString()}, {"uid", QString()}, {"name", QString()}};
        return QVariantMap{{"token", user->token}, {"uid", user->uid.value_or(QString())},
                           {"name", user->name.value_or(QString())}};
    }
};

QCoro::Task<> confirmDeletion(QWidget *context, QPointer<UserModel> users)
{
    co_await confirmAccountDeletion(context, std::move(users));
}

QCoro::Task<> repairNetwork(std::shared_ptr<VpnController> vpn, QWidget *context)
{
    co_await vpn->runNetworkRepair(context);
}

// The deletion of the account of the page's view tree, and the repair of the context's VPN controller
// (nothing without one).
class AppRouteActions final : public RouteActionRunners {
public:
    void confirmAccountDeletion(QWidget *context) override
    {
        detach(confirmDeletion(context, QPointer<UserModel>(readStore<UserModel>(context))));
    }
    void runNetworkRepair(QWidget *context) override
    {
        auto &locator = ServiceLocator::instance();
        if (locator.isReady<VpnController>())
            detach(repairNetwork(locator.get<VpnController>(), context));
    }
};

class RemoteNavigationConfig final : public NavigationConfig, public AppLinkRules {
public:
    std::optional<QString> value(const QString &key) const override { return RemoteConfig::instance().value(key); }
    // A contact entry opens the link the configuration gives for it (its menu item's route).
    std::optional<QString> contactLink(const QString &entry) const override
    {
        return configuredContactEntryLink(entry);
    }
    bool isServiceHost(const QString &host) const override { return isDeploymentServiceHost(host); }
    bool nodeRegionMasking() const override { return RemoteConfig::instance().derived().nodeRegionMasking; }
    QString anonymousStartPage() const override { return RemoteConfig::instance().derived().anonymousStartPage; }
    bool isVersionOutside(const QString &maximum, const QString &minimum) const override
    {
        return mirrow::app::isVersionOutside(maximum, minimum);
    }
};

class KitNavigationViews final : public NavigationViews {
public:
    void linkNotOpened(const QString &address) override
    {
        tellLinkNotOpened(rootNavigatorKey().currentContext(), address);
    }
    // The help menu's and the contact page's "backupDomain" show the backup address in a dialog.
    bool hasBackupDomainPanel() const override { return true; }
    QWidget *backupDomainPanel() override { return new BackupDomainPanel; }
};

class AnalyticsNavigationEvents final : public NavigationEvents {
public:
    void logEvent(const QString &name, const QVariantMap &parameters) override
    {
        detach(logAnalyticsEvent(name, parameters));
    }
};

}  // namespace

NavigationDependencies uiNavigationDependencies()
{
    // Each holds nothing, so every view tree shares them.
    static ViewTreeSession session;
    static AppRouteActions actions;
    static RemoteNavigationConfig config;
    static KitNavigationViews views;
    static AnalyticsNavigationEvents events;
    return NavigationDependencies{appRootView(), kitDialogPresenter(), session, actions, config, config, views, events};
}

}  // namespace mirrow::app
