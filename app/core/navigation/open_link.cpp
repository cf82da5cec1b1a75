#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>
#include <stdexcept>
#include <QWidget>

#include "app_links.h"
#include "core/logs/caught.h"
#include "links.h"
#include "navigation.h"
#include "open_route.h"
#include "root_view.h"
#include "platform/deep_links.h"
#include "platform/platform_registry.h"
#include "platform/url_launcher.h"

namespace mirrow::app {
namespace {

// A link with its placeholders filled, and the same link without the secret values for analytics.
struct FilledLink {
    QString text;
    QString shown;
};

bool isExternal(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return scheme == QLatin1String("mailto") && !url.path().isEmpty();
}

FilledLink fillLink(const Navigation *navigation, const QString &link, LinkTrust trust)
{
    // The secret placeholders stay as written in the general pass, whatever the general filler knows.
    const QVariantMap keepSecrets{{"token", "{{token}}"}, {"uid", "{{uid}}"}, {"name", "{{name}}"}};
    const QString general = fillGivenPlaceholders(link, keepSecrets);
    FilledLink out{general, general};
    if (!navigation || (trust != LinkTrust::App && trust != LinkTrust::Service))
        return out;
    const NavigationDependencies &neighbours = navigation->dependencies();
    const QUrl url(general);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") ||
        !neighbours.config.isServiceHost(url.host()))
        return out;
    QVariantMap secrets;
    const QVariantMap values = neighbours.session.secretPlaceholders();
    for (const char *key : {"token", "uid", "name"})
        secrets.insert(QString::fromLatin1(key),
                       QString::fromLatin1(QUrl::toPercentEncoding(values.value(QString::fromLatin1(key)).toString())));
    const QString filled = fillGivenPlaceholders(general, secrets);
    // A value must not move the link to another host.
    const QUrl check(filled);
    if (check.isValid() && check.scheme() == url.scheme() && check.host() == url.host() && check.port() == url.port() &&
        check.userInfo() == url.userInfo())
        out.text = filled;
    return out;
}

QCoro::Task<bool> askPlatformToOpen(QUrl url)
{
    auto launcher = platform::registry().find<platform::UrlLauncher>();
    if (!launcher)
        throw std::runtime_error("no URL launcher");
    co_return co_await launcher->launch(url);
}

// The address the user is shown when it did not open: the link as sent, less the query values that carry
// the session's secrets (they stay in the app; the page asks for a sign-in instead).
QString addressToShow(const FilledLink &link)
{
    if (link.text == link.shown)
        return link.text;
    QUrl url(link.shown);
    QUrlQuery query(url);
    const QList<std::pair<QString, QString>> items = query.queryItems(QUrl::FullyDecoded);
    for (const auto &[key, value] : items)
        for (const char *secret : {"{{token}}", "{{uid}}", "{{name}}"})
            if (value.contains(QLatin1String(secret)))
                query.removeAllQueryItems(key);
    url.setQuery(query);
    return url.toString();
}

QCoro::Task<bool> launchFilled(QPointer<const Navigation> navigation, FilledLink link, std::optional<QString> type,
                               QVariantMap eventParams)
{
    const QUrl url(link.text);
    if (link.text.isEmpty() || !url.isValid() || !isExternal(url))
        co_return false;
    bool opened = false;
    try {
        opened = co_await askPlatformToOpen(url);
    } catch (...) {
        logCaught(QStringLiteral("Opening a link"));
    }
    // The navigation may have gone with its view tree meanwhile.
    if (!opened) {
        // A link that opens nothing would otherwise look like a button that does nothing.
        if (navigation)
            navigation->dependencies().views.linkNotOpened(addressToShow(link));
        co_return false;
    }
    const QString event = type.value_or(QStringLiteral("launch_url"));
    if (!event.isEmpty() && navigation) {
        QVariantMap parameters{{"url", launchedUrlForAnalytics(QUrl(link.shown))}};
        parameters.insert(eventParams);
        navigation->dependencies().events.logEvent(event, parameters);
    }
    co_return opened;
}

QCoro::Task<bool> platformCanOpen(QUrl url)
{
    auto launcher = platform::registry().find<platform::UrlLauncher>();
    if (!launcher)
        co_return false;
    co_return co_await launcher->canLaunch(url);
}

}  // namespace

QString fillGivenPlaceholders(const QString &text, const QVariantMap &placeholders)
{
    static const QRegularExpression kPlaceholder(QStringLiteral("\\{{2,}.*?\\}{2,}"));
    QString out;
    qsizetype last = 0;
    auto it = kPlaceholder.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        out += text.mid(last, match.capturedStart() - last);
        const QString whole = match.captured();
        const QString name = whole.mid(2, whole.size() - 4);
        out += placeholders.contains(name) ? placeholders.value(name).toString() : whole;
        last = match.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

QString launchedUrlForAnalytics(const QUrl &url)
{
    const int port = url.port();
    const QString portSuffix = (port > 0 && port != 443 && port != 80) ? QLatin1Char(':') + QString::number(port) : QString();
    return url.scheme() + QStringLiteral("://") + url.host() + portSuffix + url.path();
}

QCoro::Task<bool> canOpenLink(QString link, bool raw)
{
    // Whether the system opens a link is a matter of its scheme and host, which the secret values never change
    // (a filled link stays on its host), so the question is asked without them.
    const QString text = raw ? link : fillLink(nullptr, link, LinkTrust::App).text;
    const QUrl url(text);
    if (text.isEmpty() || !url.isValid() || !isExternal(url))
        co_return false;
    bool answer = false;
    try {
        answer = co_await platformCanOpen(url);
    } catch (...) {
        logCaught(QStringLiteral("Asking whether a link can be opened"));
        answer = false;
    }
    co_return answer;
}

QCoro::Task<bool> launchExternal(const Navigation *navigation, QString link, LaunchOptions options)
{
    if (options.trust == LinkTrust::Outside)
        co_return false;
    const FilledLink filled = options.raw ? FilledLink{link, link} : fillLink(navigation, link, options.trust);
    co_return co_await launchFilled(navigation, filled, options.type, options.eventParams);
}

QCoro::Task<bool> openLink(const Navigation *given, QString link, OpenLinkOptions options)
{
    // A route opens on the caller's page, else on the screen that is up when the link comes.
    const QPointer<QWidget> context = options.context;
    const QPointer<const Navigation> navigation = given;
    RootView &root = navigation ? navigation->dependencies().root : noRootView();
    const bool onRoot = !context && root.isUp();
    const FilledLink filled = options.raw ? FilledLink{link, link} : fillLink(navigation, link, options.trust);

    const QUrl url(filled.text);
    if (url.isValid() && url.scheme().toLower() == QLatin1String(platform::kAppLinkScheme)) {
        handleAppLink(navigation, url);
        co_return false;
    }
    if (options.trust != LinkTrust::Outside && co_await canOpenLink(filled.text, true)) {
        co_await launchFilled(navigation, filled, options.type, options.eventParams);
        co_return true;
    }
    if (!filled.text.isEmpty() && (context || onRoot)) {
        QString route = filled.text;
        if (route.startsWith(QLatin1Char('#')))
            route.remove(0, 1);
        OpenRouteOptions routeOptions;
        routeOptions.openAsLink = false;
        routeOptions.origin = options.trust == LinkTrust::App ? RouteOrigin::App : RouteOrigin::Outside;
        if (context)
            openRoute(navigation, route, context, routeOptions);
        else
            root.openRoute(route, routeOptions);
    }
    co_return false;
}

QString buildConfigLink(const Navigation *navigation, const QString &key, const QList<QueryItem> &parameters)
{
    const std::optional<QString> value = navigation ? navigation->dependencies().config.value(key) : std::nullopt;
    if (!value || parameters.isEmpty())
        return QString();
    const QChar separator = value->contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return *value + separator + encodeQuery(parameters);
}

}  // namespace mirrow::app
