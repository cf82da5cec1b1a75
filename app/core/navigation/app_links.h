#pragma once

#include <QList>
#include <QUrl>
#include <QVariantMap>
#include <optional>

namespace mirrow::app {

class AppLinkRules;
class Navigation;

// Turns an app link into a navigation: an old app version may be sent to the link's fallback, a leading
// "open", "launch" or "launchapp" segment is dropped, the link's page opens, then every "push" target of
// its query. App links come from outside the app, so they open only what outside links may open.
// `initial` is set only for the link that started the app. Returns once the navigation has started. The
// link goes to `navigation`'s root view, by its rules; none handles no link.
void handleAppLink(const Navigation *navigation, const QUrl &link, bool initial = false);

// One "push" item of an app link: a route text and the parameters its prefixed query items give it.
struct AppLinkPush {
    QString value;
    QVariantMap parameters;
};

// What an app link asks for, worked out without the router: the page's location (only what outside links
// may open, with their allowed parameters), or only its push targets, which open as outside routes.
struct AppLinkPlan {
    QString path;    // the link's own path, launch word dropped
    QString target;  // where the router goes; empty when the link only pushes
    QList<AppLinkPush> pushes;
};

// `initLocation` is the splash page's location; `rules` tell whether the app version lies outside the link's
// bounds; `anonymousStartPage` the page an anonymous user with region masking starts on instead (none: the
// link's own page).
AppLinkPlan planAppLink(const QUrl &link, bool initial, const QString &initLocation, const AppLinkRules &rules,
                        const std::optional<QString> &anonymousStartPage = std::nullopt);

// The path segments of an app link; for the app's own scheme the host is the first segment.
QStringList appLinkSegments(const QUrl &link);

}  // namespace mirrow::app
