#include "app_links.h"

#include <QPointer>
#include <QTimer>
#include <chrono>

#include <qcoro/qcorotimer.h>

#include "core/guarded_scope.h"
#include "core/router/route_names.h"
#include "core/router/route_state.h"
#include "core/router/router.h"
#include "links.h"
#include "navigation.h"
#include "open_route.h"
#include "outside_links.h"
#include "root_view.h"
#include "platform/deep_links.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

// Going home first makes the router build the page again when the link names the page already showing.
constexpr auto kRebuildPause = 50ms;

using PushTarget = AppLinkPush;

QList<PushTarget> pushTargetsOf(const QUrl &link)
{
    const QList<QueryItem> query = parseQuery(link.query(QUrl::FullyEncoded));
    QList<PushTarget> targets;
    for (const auto &[key, value] : query) {
        if (key != QLatin1String("push") || value.isEmpty())
            continue;
        PushTarget target{value, {}};
        const QString prefix = value + QLatin1Char('-');
        for (const auto &[otherKey, otherValue] : query) {
            const qsizetype at = otherKey.indexOf(prefix);
            if (at < 0)
                continue;
            const QString name = QString(otherKey).remove(at, prefix.size());
            if (!target.parameters.contains(name))
                target.parameters.insert(name, otherValue);
        }
        targets.append(target);
    }
    return targets;
}

QCoro::Task<> openLinkUnawaited(const Navigation *navigation, QString link, OpenLinkOptions options)
{
    co_await openLink(navigation, std::move(link), options);
}

void openPushTargetsNow(const QList<PushTarget> &targets, const Navigation &navigation)
{
    RootView &root = navigation.dependencies().root;
    const NavigationConfig &config = navigation.dependencies().config;
    for (const PushTarget &target : targets) {
        if (isContactEntryName(target.value)) {
            // The contact entries stand for links of the app's configuration.
            const std::optional<QString> configured = config.contactLink(target.value);
            if (configured && !configured->isEmpty()) {
                OpenLinkOptions options;
                options.type = QStringLiteral("launch_url_route");
                options.trust = LinkTrust::ConfiguredForOutside;
                detach(openLinkUnawaited(&navigation, *configured, options));
                continue;
            }
        }
        OpenRouteOptions options;
        options.origin = RouteOrigin::Outside;
        if (!target.parameters.isEmpty())
            options.params = target.parameters;
        root.openRoute(target.value, options);
    }
}

// The targets open once the code that handed the link in has run on: the splash road completes
// `appInitialized` right after it handed over the initial link, and the targets carry no extra that
// would let them past the splash before that. They open on the screen the link came to, while it and the
// navigation that handled the link are still there.
void openPushTargets(const QList<PushTarget> &targets, const Navigation &navigation, Router *router)
{
    if (targets.isEmpty() || !router)
        return;
    QTimer::singleShot(0, router, [targets, guard = QPointer<Router>(router),
                                   handling = QPointer<const Navigation>(&navigation)] {
        if (!guard || !handling)
            return;
        if (handling->dependencies().root.router() == guard)
            openPushTargetsNow(targets, *handling);
    });
}

QCoro::Task<> goViaHome(QPointer<const Navigation> navigation, QPointer<Router> router, QString target,
                        QVariant extra, QList<PushTarget> pushes)
{
    router->goNamed(QString::fromLatin1(kHomeRoute), extra);
    co_await QCoro::sleepFor(kRebuildPause);
    if (!router)
        co_return;
    router->go(target, extra);
    if (navigation)
        openPushTargets(pushes, *navigation, router);
}

// "/home" builds the same page as "/": either names the home screen.
QString sameLocation(const QString &location)
{
    return location == QLatin1String("/home") ? QStringLiteral("/") : location;
}

// A hand-over that names the page on top, as it is shown, has nothing to do: going there again would build
// the page anew, with its pop-ups and its reads of the stores.
bool showsAlready(const Router &router, const AppLinkPlan &plan)
{
    const RouteState shown = router.currentState();
    // Parameters handed in the extra (a page opened from inside the app) are not in the location: such a
    // page is built again with the link's.
    QVariantMap extra = shown.extra.toMap();
    extra.remove(QStringLiteral("initialized"));
    return plan.pushes.isEmpty() && extra.isEmpty() && !shown.location.isEmpty() && shown.error.isEmpty() &&
           sameLocation(shown.location) == sameLocation(plan.target);
}

}  // namespace

QStringList appLinkSegments(const QUrl &link)
{
    QStringList segments = link.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (link.scheme().toLower() == QLatin1String(platform::kAppLinkScheme) && !link.host().isEmpty())
        segments.prepend(link.host());
    return segments;
}

AppLinkPlan planAppLink(const QUrl &original, bool initial, const QString &initLocation, const AppLinkRules &rules,
                        const std::optional<QString> &anonymousStartPage)
{
    QUrl link = original;
    const QList<QueryItem> query = parseQuery(original.query(QUrl::FullyEncoded));
    const auto queryValue = [&query](const char *key) -> std::optional<QString> {
        for (const auto &[name, value] : query)
            if (name == QLatin1String(key))
                return value;
        return std::nullopt;
    };
    const QUrl fallback(queryValue("fallback").value_or(QStringLiteral("/")));
    const auto maximum = queryValue("max_version");
    const auto minimum = queryValue("min_version");
    if (fallback.isValid() && (maximum || minimum) &&
        rules.isVersionOutside(maximum.value_or(QString()), minimum.value_or(QString())))
        link = fallback;

    QStringList segments = appLinkSegments(link);
    static const QStringList kLaunchWords{"open", "launch", "launchapp"};
    if (!segments.isEmpty() && kLaunchWords.contains(segments.first().toLower()))
        segments.removeFirst();
    // A URL parser lower-cases the host, so "mirrowvpn://inAppMessage" arrives as "inappmessage": the page
    // a link names is matched whatever its case, in both forms of the link, and takes the route's own
    // spelling (the allow-list still decides whether the link may open it).
    if (!segments.isEmpty())
        for (const QString &name : pageRouteNames())
            if (segments.first().compare(name, Qt::CaseInsensitive) == 0) {
                segments.first() = name;
                break;
            }
    AppLinkPlan plan;
    plan.path = QLatin1Char('/') + segments.join(QLatin1Char('/'));
    plan.pushes = pushTargetsOf(link);

    if (plan.path == QLatin1String("/push") && !initial)
        return plan;
    QString path = plan.path;
    if (path == QLatin1String("/push") || (initial && path == initLocation))
        path = QStringLiteral("/");
    if (anonymousStartPage && !anonymousStartPage->isEmpty())
        plan.target = outsideLocation(QLatin1Char('/') + *anonymousStartPage, QString(), QString());
    else
        plan.target = outsideLocation(path, link.query(QUrl::FullyEncoded), link.fragment(QUrl::FullyEncoded));
    plan.path = path;
    return plan;
}

void handleAppLink(const Navigation *navigation, const QUrl &original, bool initial)
{
    if (!navigation)
        return;
    const NavigationDependencies &neighbours = navigation->dependencies();
    RootView &root = neighbours.root;
    const QPointer<Router> router = root.router();
    if (!router)
        return;
    std::optional<QString> startPage;
    if (neighbours.appLinks.nodeRegionMasking() && !root.isSignedIn())
        startPage = neighbours.appLinks.anonymousStartPage();
    const AppLinkPlan plan = planAppLink(original, initial, router->namedLocation(QString::fromLatin1(kInitRoute)),
                                         neighbours.appLinks, startPage);
    if (plan.target.isEmpty()) {
        openPushTargets(plan.pushes, *navigation, router);
        return;
    }
    if (!initial && showsAlready(*router, plan))
        return;
    const QVariant extra = initial ? QVariant(QVariantMap{{"initialized", true}}) : QVariant();
    if (router->currentFullPath() == plan.path && router->canPop()) {
        detach(goViaHome(navigation, router, plan.target, extra, plan.pushes));
        return;
    }
    router->go(plan.target, extra);
    openPushTargets(plan.pushes, *navigation, router);
}

}  // namespace mirrow::app
