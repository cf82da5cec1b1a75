/*
 * Maps route names to the pages they open and sets up what those pages share. A table pairs each
 * name with a small factory that takes the route's parameters, turns them into the page's
 * arguments where it has some, and returns a new widget. appPages copies the table into the set it
 * returns and adds the fallback page, the navigation shell and two lists of analytics observers.
 * installPageServices stands apart: it registers the record types that pages pass as route extras
 * and installs the menu loaders.
 */
#include "routes.h"

#include "api/access/access.h"
#include "core/helpers/server_values.h"
#include "store/coupons/coupon_center_page.h"
#include "store/payment/payment_pending_page.h"
#include "store/shop/store_page.h"
#include "store/upgrade/plan_upgrade_page.h"
#include "store/payment/payment_status_page.h"
#include "core/service_locator.h"
#include "vpn/vpn_controller.h"
#include "core/router/analytics_observers.h"
#include "ui/about/about_page.h"
#include "ui/account/account_manage_page.h"
#include "ui/account/account_menu_page.h"
#include "ui/account/account_page.h"
#include "ui/home/home_page.h"
#include "ui/menus/menu_lists.h"
#include "ui/messages/in_app_messages_page.h"
#include "ui/nodes/nodes_page.h"
#include "ui/plans/my_plans_section.h"
#include "ui/pages/loading_page.h"
#include "ui/pages/menu_pages.h"
#include "ui/pages/navigation_shell.h"
#include "ui/posters/gift_card_poster_page.h"
#include "ui/posters/share_poster_page.h"
#include "ui/referral/agent_page.h"
#include "ui/referral/points_history_page.h"
#include "ui/referral/refer_app_page.h"
#include "ui/referral/referral_page.h"
#include "ui/settings/contact_page.h"
#include "ui/settings/country_page.h"
#include "ui/settings/faq_page.h"
#include "ui/settings/languages_page.h"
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

// Factories that need no parameters still take the RoutePage, unnamed, because the table stores
// them all as one PageFactory type.
QWidget *loadingPage(const RoutePage &) { return new LoadingPage; }
QWidget *topSitesPage(const RoutePage &) { return new TopSitesPage(false, TopSitesDeps::standard()); }
// Without an initUrl the variant is invalid and converts to an empty text, which is what the page
// then receives.
QWidget *webPage(const RoutePage &page) { return new WebPage(page.parameters.value(QStringLiteral("initUrl")).toString()); }
QWidget *homePage(const RoutePage &) { return new HomePage; }
QWidget *menuPage(const RoutePage &) { return new MenuPage; }
QWidget *helpMenuPage(const RoutePage &) { return new HelpMenuPage; }
QWidget *nodesPage(const RoutePage &page)
{
    const QVariant type = page.parameters.value(QStringLiteral("type"));
    const std::optional<QString> asked = type.isValid() && !type.isNull() ? std::optional(type.toString()) : std::nullopt;
    // A given initialTab wins over the type, even when it is 0; only without one is the tab worked
    // out from the asked type. A text that is no number converts to 0.
    const QVariant tab = page.parameters.value(QStringLiteral("initialTab"));
    return new NodesPage(asked, tab.isValid() ? tab.toInt() : NodesPage::initialTabFor(asked));
}
QWidget *inAppMessagesPage(const RoutePage &) { return new InAppMessagesPage; }
// The routing pages need the tunnel's controller; before it is registered they have nothing to show.
QWidget *settingsPage(const RoutePage &)
{
    // Looked up each time the page is opened, not when the table is built, so an opening before
    // registration shows the not-found page and a later one can show the settings.
    if (auto vpn = ServiceLocator::instance().getIfReady<VpnController>())
        return new SettingsPage(vpn);
    return new NotFoundPage;
}
QWidget *routingModePage(const RoutePage &)
{
    if (auto vpn = ServiceLocator::instance().getIfReady<VpnController>())
        return new RoutingModePage(vpn);
    return new NotFoundPage;
}
QWidget *languagesPage(const RoutePage &) { return new LanguagesPage; }
QWidget *aboutPage(const RoutePage &) { return new AboutPage(AboutPage::Services::standard()); }
QWidget *contactPage(const RoutePage &) { return new ContactPage; }
// Pages with an args type leave the reading of the parameters to it, so the keys they understand
// are found there and not in this table.
QWidget *faqPage(const RoutePage &page) { return new FaqPage(FaqPageArgs::fromRouteParameters(page.parameters)); }
// The services are gathered when the page is opened, not when the route table is set up.
QWidget *countryPage(const RoutePage &) { return new CountryPage(CountryPage::Services::fromLocator()); }
QWidget *codePage(const RoutePage &page) { return new CodePage(CodePageArgs::fromRouteParameters(page.parameters)); }
QWidget *accountManagePage(const RoutePage &) { return new AccountManagePage; }
QWidget *accountMenuPage(const RoutePage &) { return new AccountMenuPage; }
QWidget *accountPage(const RoutePage &) { return new AccountPage; }
QWidget *myPlansPage(const RoutePage &) { return new MyPlansPage; }
QWidget *planUpgradePage(const RoutePage &page) { return new PlanUpgradePage(PlanUpgradeArgs::fromRouteParameters(page.parameters)); }

// Absent and null parameters both give none, while an empty text stays a value, so a page can tell
// "not given" from "given but empty".
std::optional<QString> textParameter(const RoutePage &page, const QString &key)
{
    const QVariant value = page.parameters.value(key);
    return value.isValid() && !value.isNull() ? std::optional(value.toString()) : std::nullopt;
}
QWidget *loginPage(const RoutePage &page)
{
    LoginPageArgs args;
    args.name = textParameter(page, QStringLiteral("name"));
    args.password = textParameter(page, QStringLiteral("password"));
    // The fallback applies only to an absent or null prev; an empty text is passed on as it is.
    args.prev = textParameter(page, QStringLiteral("prev")).value_or(QStringLiteral("login"));
    return new LoginPage(std::move(args));
}
QWidget *unbindPage(const RoutePage &page)
{
    const QVariant tokens = page.parameters.value(QStringLiteral("tokens"));
    const QVariant login = page.parameters.value(QStringLiteral("login"));
    // The callback is taken only when the variant holds exactly that type. Calling value() on
    // anything else would give a default-constructed callback inside a filled optional, and the
    // page would take it as given.
    return new UnbindPage(tokens.isValid() && !tokens.isNull() ? std::optional(tokens.toList()) : std::nullopt,
                          login.metaType() == QMetaType::fromType<LoginCallback>() ? std::optional(login.value<LoginCallback>()) : std::nullopt);
}
QWidget *recoverUsernamePage(const RoutePage &page)
{
    const QVariant callback = page.parameters.value(QStringLiteral("setRecoveredCred"));
    // The same exact type test as for the unbind page: any other content counts as no callback.
    return new RecoverUsernamePage(callback.metaType() == QMetaType::fromType<TextCallback>() ? std::optional(callback.value<TextCallback>())
                                                                      : std::nullopt);
}
QWidget *registerPage(const RoutePage &page) { return new RegisterPage(RegisterPageArgs::fromRouteParameters(page.parameters)); }

QWidget *storePage(const RoutePage &page)
{
    const auto text = [&](const char *key) -> std::optional<QString> {
        const QVariant value = page.parameters.value(QString::fromLatin1(key));
        return value.isValid() && !value.isNull() ? std::optional(value.toString()) : std::nullopt;
    };
    StorePageArgs args;
    args.type = text("type");
    args.coupon = text("coupon");
    // Three outcomes: absent or null leaves it unset, "1", "on" and "TRUE" turn it on, and any
    // other value, such as "0", is an explicit off.
    const QVariant showIAP = page.parameters.value(QStringLiteral("showIAP"));
    // Left unset, the page takes whether this is a platform-store build.
    args.showIAP = showIAP.isValid() && !showIAP.isNull() ? std::optional(parseFlag(showIAP)) : std::nullopt;
    args.id = text("id");
    args.pid = text("pid");
    // Converted only when present, so the default in the args survives otherwise; a text that is
    // no number gives 0, not an unset value.
    const QVariant devices = page.parameters.value(QStringLiteral("devices"));
    if (devices.isValid() && !devices.isNull())
        args.devices = devices.toLongLong();
    return new StorePage(std::move(args));
}
QWidget *referralPage(const RoutePage &page)
{
    ReferralPageArgs args;
    args.scrollTo = textParameter(page, QStringLiteral("scrollTo"));
    return new ReferralPage(std::move(args));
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
    return new GiftCardPosterPage(GiftCardPosterArgs::fromRoute(page.parameters, page.state.extraIsMap()));
}
QWidget *sharePosterPage(const RoutePage &page)
{
    return new SharePosterPage(SharePosterArgs::fromRoute(page.parameters, page.state.extraIsMap()));
}
// The parameters go in unparsed, so this page reads its own keys.
QWidget *paymentPendingPage(const RoutePage &page) { return new PaymentPendingPage(page.parameters); }
QWidget *paymentStatusPage(const RoutePage &page)
{
    const auto text = [&](const char *key) -> std::optional<QString> {
        const QVariant value = page.parameters.value(QString::fromLatin1(key));
        return value.isValid() && !value.isNull() ? std::optional(value.toString()) : std::nullopt;
    };
    // toBool takes a text as false only when it is empty, "0" or "false", which is a wider reading
    // of true than parseFlag gives showIAP on the store page.
    const QVariant success = page.parameters.value(QStringLiteral("success"));
    return new PaymentStatusPage(text("status"), text("link"),
                                 success.isValid() && !success.isNull() ? std::optional(success.toBool()) : std::nullopt);
}

// One row per route name. A name without a factory shows the not-found page.
struct PageRow {
    const char *name;
    // May be empty: appPages then leaves the name out of the map.
    PageFactory factory;
};

// The names are what navigation asks for and need not match the page's class: "share" opens the
// referral page. Two names may share a factory, as "couponCenter" and "redeem" do, but each name
// should stand once, since appPages inserts the rows by name.
const PageRow kPageRows[] = {
    {"init", loadingPage},
    {"home", homePage},
    {"login", loginPage},
    {"code", codePage},
    {"register", registerPage},
    {"nodes", nodesPage},
    {"menu", menuPage},
    {"account", accountPage},
    {"accountManage", accountManagePage},
    {"planUpgrade", planUpgradePage},
    {"store", storePage},
    {"paymentPending", paymentPendingPage},
    {"paymentStatus", paymentStatusPage},
    {"couponCenter", couponCenterPage},
    {"redeem", couponCenterPage},
    {"share", referralPage},
    {"shareHistory", pointsHistoryPage},
    {"sharePoster", sharePosterPage},
    {"giftCode", giftCodePage},
    {"agentPage", agentPage},
    {"refer", referAppPage},
    {"contact", contactPage},
    {"faq", faqPage},
    {"topSites", topSitesPage},
    {"setting", settingsPage},
    {"routingMode", routingModePage},
    {"languages", languagesPage},
    {"country", countryPage},
    {"unbind", unbindPage},
    {"about", aboutPage},
    {"webPage", webPage},
    {"myPlans", myPlansPage},
    {"accountMenu", accountMenuPage},
    {"helpMenu", helpMenuPage},
    {"recoverUsername", recoverUsernamePage},
    {"inAppMessage", inAppMessagesPage},
};

}  // namespace

AppPages appPages()
{
    AppPages pages;
    for (const PageRow &row : kPageRows)
        if (row.factory)
            pages.pages.insert(QString::fromLatin1(row.name), row.factory);
    // Ignores the route state, so an unknown location is not passed on to the page.
    pages.notFound = [](const RouteState &) { return new NotFoundPage; };
    pages.shell = [](QWidget *nestedNavigator) { return new NavigationShell(nestedNavigator); };
    // Each navigator reports its screens through an observer of its own.
    for (auto *list : {&pages.rootObservers, &pages.shellObservers}) {
        // Called once per list, so the root and the shell navigators get separate observer objects
        // instead of sharing one set.
        for (auto &observer : analyticsNavigatorObservers()) {
            // The list keeps a plain pointer and ownedObservers the ownership, so the pointers
            // hold only as long as the owners do. The pointer must be taken before the move below,
            // which leaves the local one empty.
            list->append(observer.get());
            pages.ownedObservers.push_back(std::move(observer));
        }
    }
    return pages;
}

// Has lasting effects, while appPages only builds and returns a value. A further record type that
// pages hand over as a route extra belongs beside the three registered here.
void installPageServices()
{
    // The sign-up pages pass phone numbers between them as route extras.
    registerPhoneNumberRouteRecord();
    // The order pages pass accesses between them the same way.
    registerAccessRouteRecord();
    // The coupon center hands a store credit to its poster page the same way.
    registerStoreCreditRouteRecord();
    // Menus follow every applied configuration and every change of user kind.
    installMenuLoaders();
}

}  // namespace mirrow::app
