/*
 * Turns route names into page widgets for the router. Small builder functions read a route's
 * parameters into constructor arguments, and two tables pair them with names: one for pages that
 * need the route alone, one for pages that also take parts of RootDependencies. appPages merges
 * both tables into a single name-to-factory map and adds the not-found page, the navigation shell
 * and the screen observers. RootApp calls installPageServices first, then appPages, and creates
 * its router from the result. None of the builders passes a parent widget, so the caller has to
 * take over the page it gets.
 */
#include "routes.h"

#include <memory>

#include "api/access/access.h"
#include "core/values/server_values.h"
#include "ui/store/coupons/coupon_center_page.h"
#include "ui/store/payment/payment_pending_page.h"
#include "ui/store/shop/store_page.h"
#include "ui/store/upgrade/plan_upgrade_page.h"
#include "ui/store/payment/payment_status_page.h"
#include "core/service_locator.h"
#include "vpn/vpn_controller.h"
#include "core/router/analytics_observers.h"
#include "ui/about/about_page.h"
#include "ui/account/account_manage_page.h"
#include "ui/account/account_menu_page.h"
#include "ui/account/account_page.h"
#include "ui/home/home_page.h"
#include "ui/messages/in_app_messages_page.h"
#include "ui/nodes/nodes_page.h"
#include "ui/plans/my_plans_section.h"
#include "ui/root_app.h"
#include "ui/loading/loading_page.h"
#include "ui/menus/menu_pages.h"
#include "ui/tab_bar/navigation_shell.h"
#include "ui/posters/gift_card_poster_page.h"
#include "ui/posters/share_poster_page.h"
#include "ui/referral/agent_page.h"
#include "ui/referral/points_history_page.h"
#include "ui/referral/refer_app_page.h"
#include "ui/referral/referral_page.h"
#include "ui/help/contact_page.h"
#include "ui/locale/country_page.h"
#include "ui/help/faq_page.h"
#include "ui/locale/languages_page.h"
#include "ui/shell/not_found_page.h"
#include "ui/settings_page/routing_mode_page.h"
#include "ui/settings_page/settings_page.h"
#include "ui/signin/login_page.h"
#include "ui/signin/recover_username_page.h"
#include "ui/signin/unbind_page.h"
#include "ui/signup/code_page.h"
#include "ui/signup/phone_number_value.h"
#include "ui/signup/register_page.h"
#include "ui/web/top_sites_page.h"
#include "ui/web/web_page.h"

namespace mirrow::app {
namespace {

QWidget *loadingPage(const RoutePage &, const RootDependencies &dependencies)
{
    return new LoadingPage(dependencies.pages.splash);
}
// Without an "initUrl" parameter the page is built with an empty string, because an invalid
// QVariant converts to one.
QWidget *webPage(const RoutePage &page) { return new WebPage(page.parameters.value(QStringLiteral("initUrl")).toString()); }
QWidget *menuPage(const RoutePage &) { return new MenuPage; }
QWidget *helpMenuPage(const RoutePage &) { return new HelpMenuPage; }
QWidget *nodesPage(const RoutePage &page, const RootDependencies &dependencies)
{
    const QVariant type = page.parameters.value(QStringLiteral("type"));
    // An absent or null type becomes nullopt, so both the page and the choice of its first tab can
    // tell "no type asked" from a given text.
    const std::optional<QString> asked = type.isValid() && !type.isNull() ? std::optional(type.toString()) : std::nullopt;
    const QVariant tab = page.parameters.value(QStringLiteral("initialTab"));
    // An explicit "initialTab" wins over the tab derived from the type: "2" opens tab 2 whatever
    // the type is. Text that is no number converts to 0, and only a missing parameter falls back
    // to initialTabFor.
    return new NodesPage(dependencies.shell.tours, dependencies.pages.config, asked,
                         tab.isValid() ? tab.toInt() : NodesPage::initialTabFor(asked));
}
QWidget *inAppMessagesPage(const RoutePage &) { return new InAppMessagesPage; }
// The routing pages need the tunnel's controller; before it is registered they have nothing to show.
QWidget *settingsPage(const RoutePage &, const RootDependencies &dependencies)
{
    // The controller is looked up when the page is built, not stored with the dependencies, so a
    // build after its registration gets the real page.
    if (auto vpn = ServiceLocator::instance().getIfReady<VpnController>())
        return new SettingsPage(vpn, dependencies.shell.tours);
    return new NotFoundPage;
}
QWidget *routingModePage(const RoutePage &, const RootDependencies &dependencies)
{
    // Same rule as settingsPage: the locator is asked at build time, and the page is made only
    // with a controller in hand.
    if (auto vpn = ServiceLocator::instance().getIfReady<VpnController>())
        return new RoutingModePage(vpn, dependencies.shell.logos);
    return new NotFoundPage;
}
QWidget *languagesPage(const RoutePage &) { return new LanguagesPage; }
QWidget *aboutPage(const RoutePage &, const RootDependencies &dependencies)
{
    return new AboutPage(AboutPage::Services::standard(dependencies.pages.update), dependencies.identitySwitch);
}
QWidget *contactPage(const RoutePage &, const RootDependencies &dependencies) { return new ContactPage(dependencies.shell.tours); }
// The argument type reads the parameters itself, so a parameter's name or default for this page is
// changed there and not here. The other fromRouteParameters builders work the same way.
QWidget *faqPage(const RoutePage &page) { return new FaqPage(FaqPageArgs::fromRouteParameters(page.parameters)); }
QWidget *countryPage(const RoutePage &) { return new CountryPage(CountryPage::Services::fromLocator()); }
QWidget *codePage(const RoutePage &page, const RootDependencies &dependencies)
{
    return new CodePage(dependencies.pages.config, CodePageArgs::fromRouteParameters(page.parameters));
}
QWidget *accountManagePage(const RoutePage &) { return new AccountManagePage; }
QWidget *accountMenuPage(const RoutePage &) { return new AccountMenuPage; }
QWidget *planUpgradePage(const RoutePage &page) { return new PlanUpgradePage(PlanUpgradeArgs::fromRouteParameters(page.parameters)); }

// Keeps "not given" apart from "given but empty": a missing key or a null value yields nullopt,
// while an empty string comes back as an empty string. Values of other types are converted with
// toString.
std::optional<QString> textParameter(const RoutePage &page, const QString &key)
{
    const QVariant value = page.parameters.value(key);
    return value.isValid() && !value.isNull() ? std::optional(value.toString()) : std::nullopt;
}
QWidget *loginPage(const RoutePage &page, const RootDependencies &dependencies)
{
    LoginPageArgs args;
    args.name = textParameter(page, QStringLiteral("name"));
    args.password = textParameter(page, QStringLiteral("password"));
    // The page always gets a `prev`: without the parameter it is "login". Name and password stay
    // unset instead, so the page can see that they were not handed over.
    args.prev = textParameter(page, QStringLiteral("prev")).value_or(QStringLiteral("login"));
    return new LoginPage(dependencies.pages.regionAds, dependencies.pages.config, std::move(args));
}
QWidget *unbindPage(const RoutePage &page)
{
    const QVariant tokens = page.parameters.value(QStringLiteral("tokens"));
    const QVariant login = page.parameters.value(QStringLiteral("login"));
    // The two parameters are tested differently. Any non-null `tokens` counts as given, and one
    // that cannot convert to a list arrives as an empty list. `login` must hold exactly a
    // LoginCallback, since value() on an unrelated type would yield a default-constructed callback
    // that looks present. An absent parameter has an invalid meta type and so fails the same test.
    return new UnbindPage(tokens.isValid() && !tokens.isNull() ? std::optional(tokens.toList()) : std::nullopt,
                          login.metaType() == QMetaType::fromType<LoginCallback>() ? std::optional(login.value<LoginCallback>()) : std::nullopt);
}
QWidget *recoverUsernamePage(const RoutePage &page)
{
    // The exact type test serves as in unbindPage: anything but a TextCallback, including a
    // missing value, reaches the page as nullopt.
    const QVariant callback = page.parameters.value(QStringLiteral("setRecoveredCred"));
    return new RecoverUsernamePage(callback.metaType() == QMetaType::fromType<TextCallback>() ? std::optional(callback.value<TextCallback>())
                                                                      : std::nullopt);
}
QWidget *registerPage(const RoutePage &page, const RootDependencies &dependencies)
{
    return new RegisterPage(dependencies.pages.regionAds, dependencies.pages.config,
                            RegisterPageArgs::fromRouteParameters(page.parameters));
}

QWidget *storePage(const RoutePage &page, const RootDependencies &dependencies)
{
    // Applies textParameter's rule with a Latin-1 key: missing or null gives nullopt, an empty
    // text stays a value.
    const auto text = [&](const char *key) -> std::optional<QString> {
        const QVariant value = page.parameters.value(QString::fromLatin1(key));
        return value.isValid() && !value.isNull() ? std::optional(value.toString()) : std::nullopt;
    };
    StorePageArgs args;
    args.type = text("type");
    args.coupon = text("coupon");
    // Three outcomes are possible, unset, true and false, so a missing flag must not be collapsed
    // into false here.
    const QVariant showIAP = page.parameters.value(QStringLiteral("showIAP"));
    // Left unset, the page takes whether this is a platform-store build.
    args.showIAP = showIAP.isValid() && !showIAP.isNull() ? std::optional(parseFlag(showIAP)) : std::nullopt;
    args.id = text("id");
    args.pid = text("pid");
    const QVariant devices = page.parameters.value(QStringLiteral("devices"));
    // A missing or null count leaves the field at its default. "3" becomes 3, and text that is no
    // number becomes 0 rather than unset.
    if (devices.isValid() && !devices.isNull())
        args.devices = devices.toLongLong();
    return new StorePage(std::move(args), dependencies.shell.tours, dependencies.pages.config);
}
QWidget *referralPage(const RoutePage &page, const RootDependencies &dependencies)
{
    ReferralPageArgs args;
    args.scrollTo = textParameter(page, QStringLiteral("scrollTo"));
    return new ReferralPage(dependencies.shell.tours, dependencies.pages.regionAds, std::move(args));
}
QWidget *homePage(const RoutePage &, const RootDependencies &dependencies)
{
    return new HomePage(dependencies.pages.home);
}
QWidget *topSitesPage(const RoutePage &, const RootDependencies &dependencies)
{
    return new TopSitesPage(false, TopSitesDeps::standard(dependencies.pages.webViews, dependencies.navigation.root));
}
QWidget *accountPage(const RoutePage &, const RootDependencies &dependencies)
{
    return new AccountPage(dependencies.shell.tours, dependencies.pages.plans);
}
QWidget *myPlansPage(const RoutePage &, const RootDependencies &dependencies)
{
    return new MyPlansPage(dependencies.shell.tours, dependencies.pages.plans);
}
QWidget *pointsHistoryPage(const RoutePage &) { return new PointsHistoryPage; }
QWidget *agentPage(const RoutePage &page)
{
    // Only a callback taking one text is the referral page's scroll.
    const QVariant onBack = page.parameters.value(QStringLiteral("onBack"));
    return new AgentPage(onBack.metaType() == QMetaType::fromType<TextCallback>() ? std::optional(onBack.value<TextCallback>())
                                                                                 : std::nullopt);
}
QWidget *referAppPage(const RoutePage &) { return new ReferAppPage; }
QWidget *couponCenterPage(const RoutePage &page)
{
    return new CouponCenterPage(CouponCenterArgs::fromRouteParameters(page.parameters));
}
// Only the app's own navigation hands its pages a map; a page opened by a location reads its query.
QWidget *giftCodePage(const RoutePage &page)
{
    // The second argument tells the parser where the parameters came from, so it has to be taken
    // from this route's own state. sharePosterPage follows the same rule.
    return new GiftCardPosterPage(GiftCardPosterArgs::fromRoute(page.parameters, page.state.extraIsMap()));
}
QWidget *sharePosterPage(const RoutePage &page)
{
    return new SharePosterPage(SharePosterArgs::fromRoute(page.parameters, page.state.extraIsMap()));
}
// The parameters go over unread, so defaults and missing keys are handled by the page.
QWidget *paymentPendingPage(const RoutePage &page) { return new PaymentPendingPage(page.parameters); }
QWidget *paymentStatusPage(const RoutePage &page)
{
    const auto text = [&](const char *key) -> std::optional<QString> {
        const QVariant value = page.parameters.value(QString::fromLatin1(key));
        return value.isValid() && !value.isNull() ? std::optional(value.toString()) : std::nullopt;
    };
    // Read with QVariant's own text rule, unlike the store's showIAP, which goes through
    // parseFlag: "0", "false" and an empty text are false, any other text is true, so "no" counts
    // as true. A missing value stays unset, which the page can tell from a failure.
    const QVariant success = page.parameters.value(QStringLiteral("success"));
    return new PaymentStatusPage(text("status"), text("link"),
                                 success.isValid() && !success.isNull() ? std::optional(success.toBool()) : std::nullopt);
}

// One row per route name. A name without a factory shows the not-found page. A page built with what the
// root view was given has a row in the second table.
struct PageRow {
    const char *name;
    PageFactory factory;
};
struct DependentPageRow {
    const char *name;
    // Must not be null: appPages wraps this pointer in a lambda without testing it, whereas an
    // empty factory in a PageRow is skipped.
    QWidget *(*factory)(const RoutePage &page, const RootDependencies &dependencies);
};

// The names are lookup keys and need not resemble the page: "shareHistory" opens
// PointsHistoryPage. "couponCenter" and "redeem" share one builder, so the pages they open can
// differ only through what the route carries. Keep a name in one of the two tables only, as both
// feed the same map.
const PageRow kPageRows[] = {
    {"menu", menuPage},
    {"accountManage", accountManagePage},
    {"planUpgrade", planUpgradePage},
    {"paymentPending", paymentPendingPage},
    {"paymentStatus", paymentStatusPage},
    {"couponCenter", couponCenterPage},
    {"redeem", couponCenterPage},
    {"shareHistory", pointsHistoryPage},
    {"sharePoster", sharePosterPage},
    {"giftCode", giftCodePage},
    {"agentPage", agentPage},
    {"refer", referAppPage},
    {"faq", faqPage},
    {"languages", languagesPage},
    {"country", countryPage},
    {"unbind", unbindPage},
    {"webPage", webPage},
    {"accountMenu", accountMenuPage},
    {"helpMenu", helpMenuPage},
    {"recoverUsername", recoverUsernamePage},
    {"inAppMessage", inAppMessagesPage},
};

// A page moves to this table once its builder needs RootDependencies. Here too a name can differ
// from its page: "share" opens ReferralPage.
const DependentPageRow kDependentPageRows[] = {
    {"init", loadingPage},
    {"home", homePage},
    {"login", loginPage},
    {"register", registerPage},
    {"code", codePage},
    {"nodes", nodesPage},
    {"account", accountPage},
    {"store", storePage},
    {"share", referralPage},
    {"contact", contactPage},
    {"topSites", topSitesPage},
    {"setting", settingsPage},
    {"routingMode", routingModePage},
    {"about", aboutPage},
    {"myPlans", myPlansPage},
};

}  // namespace

AppPages appPages(const RootDependencies &dependencies)
{
    AppPages pages;
    // An empty factory gets no entry at all, rather than an entry with nothing to call.
    for (const PageRow &row : kPageRows)
        if (row.factory)
            pages.pages.insert(QString::fromLatin1(row.name), row.factory);
    // One copy of what the root view was given, shared by every page built with it.
    auto given = std::make_shared<const RootDependencies>(dependencies);
    // Each lambda holds a share of `given`, because RootApp passes its constructor parameter,
    // which is gone once the constructor returns, while pages are built later too. The copy does
    // not extend everything: regionAds, webViews, splash and config are references in
    // PageDependencies, so the objects behind them must outlive the factories and the pages.
    for (const DependentPageRow &row : kDependentPageRows)
        pages.pages.insert(QString::fromLatin1(row.name),
                           [factory = row.factory, given](const RoutePage &page) { return factory(page, *given); });
    pages.notFound = [](const RouteState &) { return new NotFoundPage; };
    pages.shell = [](QWidget *nestedNavigator) { return new NavigationShell(nestedNavigator); };
    // Each navigator reports its screens through an observer of its own.
    for (auto *list : {&pages.rootObservers, &pages.shellObservers}) {
        // The function is called once per list, which is what gives the root and the shell
        // navigator separate observer objects.
        for (auto &observer : analyticsNavigatorObservers()) {
            // The raw pointer has to be taken before the move below, which empties `observer`. The
            // lists own nothing: their pointers stay valid only while ownedObservers is kept, so
            // whoever takes the lists out of AppPages must keep that too.
            list->append(observer.get());
            pages.ownedObservers.push_back(std::move(observer));
        }
    }
    return pages;
}

// Has to run before a route carries one of these records. RootApp calls it in its constructor
// ahead of createAppRouter, and a new record type passed as a route extra is registered here as
// well.
void installPageServices()
{
    // The sign-up pages pass phone numbers between them as route extras.
    registerPhoneNumberRouteRecord();
    // The order pages pass accesses between them the same way.
    registerAccessRouteRecord();
    // The coupon center hands a store credit to its poster page the same way.
    registerStoreCreditRouteRecord();
}

}  // namespace mirrow::app
