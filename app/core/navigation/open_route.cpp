/*
 * Turns a route text into a page change, a route action or a link launch. The text is first
 * resolved: its spelling is normalised, an alias is replaced by its page, and a text from outside
 * is checked against what outside may open. The resolved name is then tried as the home page,
 * another page, an action, a contact entry and last as a plain link. Menus can ask beforehand,
 * through the same resolution, whether an entry would lead anywhere.
 */
#include "open_route.h"

#include <QHash>

#include "core/guarded_scope.h"
#include "core/logs/app_log.h"
#include "core/router/route_names.h"
#include "core/router/router.h"
#include "links.h"
#include "navigation.h"
#include "outside_links.h"
#include "route_actions.h"

namespace mirrow::app {
namespace {

// Keys match exactly, case included, and a text that is not listed passes through unchanged. No
// target is itself a key, so one lookup is enough.
const QHash<QString, QString> &spellings()
{
    static const QHash<QString, QString> table{
        {"storefront", "storeFront"},         {"store-front", "storeFront"},
        {"nodesregular", "nodesRegular"},     {"nodes-regular", "nodesRegular"},
        {"nodesvip", "nodesVip"},             {"nodes-vip", "nodesVip"},
        {"accountmanage", "accountManage"},   {"account-manage", "accountManage"},
        {"planupgrade", "planUpgrade"},       {"plan-upgrade", "planUpgrade"},
        {"storevip", "storeVip"},             {"store-vip", "storeVip"},
        {"sharehistory", "shareHistory"},     {"share-history", "shareHistory"},
        {"topsites", "topSites"},             {"top-sites", "topSites"},
        {"livechat", "liveChat"},             {"live-chat", "liveChat"},
        {"telegramgroup", "telegramGroup"},   {"telegram-group", "telegramGroup"},
        {"tours-reset", "toursReset"},        {"toursreset", "toursReset"},
        {"tourReset", "toursReset"},          {"tour-reset", "toursReset"},
        {"tourreset", "toursReset"},          {"bugreport", "bugReport"},
        {"bug-report", "bugReport"},          {"featurerequest", "featureRequest"},
        {"feature-request", "featureRequest"}, {"backupdomain", "backupDomain"},
        {"backup-domain", "backupDomain"},    {"repairnetwork", "repairNetwork"},
        {"repair-network", "repairNetwork"},  {"couponcenter", "couponCenter"},
        {"coupon-center", "couponCenter"},
    };
    return table;
}

// Keyed by the normalised spelling, so a name must be normalised first: "nodes-vip" becomes
// "nodesVip", which then opens "nodes" with type "vip".
const QHash<QString, RouteAlias> &aliases()
{
    static const QHash<QString, RouteAlias> table{
        {"nodesRegular", {"nodes", {{"type", "regular"}}}},
        {"nodesVip", {"nodes", {{"type", "vip"}}}},
        {"storeVip", {"store", {{"type", "vip"}}}},
    };
    return table;
}

bool isMounted(QWidget *context) { return context && Router::of(context); }

// Takes the link and options by value because the coroutine may still run after openRoute has
// returned and its locals are gone. The result of openLink is dropped.
QCoro::Task<> openRouteLinkUnawaited(const Navigation *navigation, QString link, OpenLinkOptions options)
{
    co_await openLink(navigation, std::move(link), options);
}

}  // namespace

QString normalizeRouteName(const QString &route) { return spellings().value(route, route); }

std::optional<RouteAlias> routeAliasFor(const QString &name)
{
    const auto it = aliases().constFind(name);
    if (it == aliases().constEnd())
        return std::nullopt;
    return *it;
}

bool isRouteActionName(const QString &name)
{
    static const QStringList kActions{"logout", "repairNetwork", "notice", "toursReset", "backupDomain", "deleteAccount"};
    return kActions.contains(name);
}

bool isContactEntryName(const QString &name)
{
    static const QStringList kEntries{"liveChat", "telegram", "telegramGroup", "website", "featureRequest", "bugReport"};
    return kEntries.contains(name);
}

namespace {

// An empty configured link counts as none, so callers need only test whether there is a value.
std::optional<QString> configuredContactLink(const Navigation *navigation, const QString &name)
{
    std::optional<QString> link = navigation ? navigation->dependencies().config.contactLink(name) : std::nullopt;
    if (link && link->isEmpty())
        link.reset();
    return link;
}

}  // namespace

bool routeOpensSomething(const Navigation *navigation, const QString &route)
{
    // Default options mean app origin, so the limits on outside links do not apply to this answer.
    const std::optional<ResolvedRoute> resolved = resolveRoute(route, {});
    if (!resolved || resolved->name.isEmpty())
        return false;
    const QString &name = resolved->name;
    if (name == QLatin1String("backupDomain"))
        return navigation && navigation->dependencies().views.hasBackupDomainPanel();
    if (isContactEntryName(name))
        return configuredContactLink(navigation, name).has_value();
    // Unknown names count too, because openRoute would try them as links; whether such a link
    // really opens is not tested here.
    return true;
}

std::optional<ResolvedRoute> resolveRoute(const QString &route, const OpenRouteOptions &options)
{
    ResolvedRoute resolved{normalizeRouteName(route), options.params};
    if (const auto alias = routeAliasFor(resolved.name)) {
        resolved.name = alias->route;
        // Given parameters replace the alias's defaults entirely; they are not merged. "storeVip"
        // with its own map opens "store" without type "vip" unless that map carries it.
        if (!resolved.params)
            resolved.params = alias->defaults;
    }
    if (options.origin == RouteOrigin::Outside) {
        // Checked after the alias is applied, so the rule judges the page that would really open:
        // "store-vip" is judged as "store". Alias defaults are filtered below like given
        // parameters.
        if (!outsideMayOpen(resolved.name)) {
            debugLog(QStringLiteral("A link from outside may not open \"") + resolved.name + QStringLiteral("\""));
            return std::nullopt;
        }
        if (resolved.params)
            resolved.params = outsideParameters(resolved.name, *resolved.params);
    }
    return resolved;
}

void openRoute(const Navigation *navigation, const QString &route, QWidget *context, const OpenRouteOptions &options)
{
    // Must come before the router is used below, which is dereferenced without another check.
    if (!isMounted(context))
        return;
    Router *router = Router::of(context);
    const std::optional<ResolvedRoute> resolved = resolveRoute(route, options);
    if (!resolved)
        return;
    const QString &name = resolved->name;
    const std::optional<QVariantMap> &params = resolved->params;
    // Without parameters the page gets an invalid QVariant, which differs from an empty map.
    const QVariant extra = params ? QVariant(*params) : QVariant();

    // Home is reached with goNamed whatever the stack options say, so it is not pushed over the
    // current page.
    if (name == QLatin1String(kHomeRoute)) {
        router->goNamed(name, extra);
        return;
    }
    if (isPageRouteName(name)) {
        // When both flags are set, resetStack wins over replaceTop.
        if (options.resetStack)
            router->goNamed(name, extra);
        else if (options.replaceTop)
            router->replaceNamed(name, extra);
        else
            router->pushNamed(name, extra);
        return;
    }
    if (isRouteActionName(name)) {
        // Resolved parameters are not passed on; an action gets only its name, the context and
        // replaceTop.
        runRouteAction(navigation, name, context, options.replaceTop);
        return;
    }
    // openLink comes back here for in-app routes with openAsLink off, so a text that is neither
    // page nor action ends here instead of going round between the two.
    if (!options.openAsLink)
        return;
    OpenLinkOptions link;
    link.context = context;
    link.type = QStringLiteral("launch_url_route");
    // A name that came from outside stays outside's, also when it turns out to be a link.
    link.trust = options.origin == RouteOrigin::App ? LinkTrust::App : LinkTrust::Outside;
    if (isContactEntryName(name)) {
        // The entry opens the link the configuration gives for it, and nothing without one.
        const std::optional<QString> configured = configuredContactLink(navigation, name);
        if (!configured)
            return;
        // Replaces the trust chosen from the origin, for app callers too: the configured link may
        // leave the app, but its secret placeholders are not filled.
        link.trust = LinkTrust::ConfiguredForOutside;
        detach(openRouteLinkUnawaited(navigation, *configured, link));
        return;
    }
    // Started before the pop, while the context is still mounted: a QCoro task runs at once up to
    // its first suspension, and openLink takes guarded pointers to the context and navigation in
    // that stretch. The canPop test keeps a page that has nothing beneath it.
    detach(openRouteLinkUnawaited(navigation, name, link));
    if (options.replaceTop && router->canPop())
        router->pop();
}

}  // namespace mirrow::app
