#include "routes.h"

#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/router/analytics_observers.h"
#include "core/navigation/navigation_services.h"
#include "core/router/store_providers.h"
#include "ui/account/account_manage_page.h"
#include "ui/home/home_page.h"
#include "ui/menus/menu_lists.h"
#include "ui/messages/in_app_messages_page.h"
#include "ui/nodes/nodes_page.h"
#include "ui/pages/loading_page.h"
#include "ui/pages/menu_pages.h"
#include "ui/pages/navigation_shell.h"
#include "ui/shell/not_found_page.h"
#include "ui/signup/phone_number_value.h"

namespace mirrow::app {
namespace {

QWidget *loadingPage(const RoutePage &) { return new LoadingPage; }
QWidget *homePage(const RoutePage &) { return new HomePage; }
QWidget *menuPage(const RoutePage &) { return new MenuPage; }
QWidget *helpMenuPage(const RoutePage &) { return new HelpMenuPage; }
QWidget *nodesPage(const RoutePage &page)
{
    const QVariant type = page.parameters.value(QStringLiteral("type"));
    const std::optional<QString> asked = type.isValid() && !type.isNull() ? std::optional(type.toString()) : std::nullopt;
    const QVariant tab = page.parameters.value(QStringLiteral("initialTab"));
    return new NodesPage(asked, tab.isValid() ? tab.toInt() : NodesPage::initialTabFor(asked));
}
QWidget *inAppMessagesPage(const RoutePage &) { return new InAppMessagesPage; }
QWidget *accountManagePage(const RoutePage &) { return new AccountManagePage; }

// One row per route name. A page that is not built yet has no factory and shows the not-found page.
struct PageRow {
    const char *name;
    PageFactory factory;
};

const PageRow kPageRows[] = {
    {"init", loadingPage},
    {"home", homePage},
    {"login", {}},
    {"code", {}},
    {"register", {}},
    {"nodes", nodesPage},
    {"menu", menuPage},
    {"account", {}},
    {"accountManage", accountManagePage},
    {"planUpgrade", {}},
    {"store", {}},
    {"paymentPending", {}},
    {"paymentStatus", {}},
    {"couponCenter", {}},
    {"redeem", {}},
    {"share", {}},
    {"shareHistory", {}},
    {"sharePoster", {}},
    {"giftCode", {}},
    {"agentPage", {}},
    {"refer", {}},
    {"contact", {}},
    {"faq", {}},
    {"topSites", {}},
    {"setting", {}},
    {"routingMode", {}},
    {"languages", {}},
    {"country", {}},
    {"unbind", {}},
    {"about", {}},
    {"webPage", {}},
    {"myPlans", {}},
    {"accountMenu", {}},
    {"helpMenu", helpMenuPage},
    {"recoverUsername", {}},
    {"inAppMessage", inAppMessagesPage},
};

}  // namespace

AppPages appPages()
{
    AppPages pages;
    for (const PageRow &row : kPageRows)
        if (row.factory)
            pages.pages.insert(QString::fromLatin1(row.name), row.factory);
    pages.notFound = [](const RouteState &) { return new NotFoundPage; };
    pages.shell = [](QWidget *nestedNavigator) { return new NavigationShell(nestedNavigator); };
    // Each navigator reports its screens through an observer of its own.
    for (auto *list : {&pages.rootObservers, &pages.shellObservers}) {
        for (auto &observer : analyticsNavigatorObservers()) {
            list->append(observer.get());
            pages.ownedObservers.push_back(std::move(observer));
        }
    }
    return pages;
}

void installAppNavigationServices()
{
    NavigationServices &services = navigationServices();
    // The sign-up pages pass phone numbers between them as route extras.
    registerPhoneNumberRouteRecord();
    // Menus follow every applied configuration and every change of user kind.
    installMenuLoaders();
    services.isSignedIn = [](QWidget *context) {
        const UserModel *users = readStore<UserModel>(context);
        return users && users->isSignedIn();
    };
    services.signOut = [](QWidget *context) {
        if (UserModel *users = readStore<UserModel>(context))
            detach(users->signOut());
    };
    services.sessionPlaceholders = [] {
        const std::optional<User> &user = currentUser();
        if (!user)
            return QVariantMap{{"token", QString()}, {"uid", QString()}, {"name", QString()}};
        return QVariantMap{{"token", user->token}, {"uid", user->uid.value_or(QString())},
                           {"name", user->name.value_or(QString())}};
    };
}

}  // namespace mirrow::app
