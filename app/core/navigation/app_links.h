#pragma once

#include <QUrl>

namespace mirrow::app {

// Turns an app link into a navigation: an old app version may be sent to the link's fallback, a leading
// "open", "launch" or "launchapp" segment is dropped, the link's page opens, then every "push" target of
// its query. App links come from outside the app, so they open only what outside links may open.
// `initial` is set only for the link that started the app. Returns once the navigation has started.
void handleAppLink(const QUrl &link, bool initial = false);

// The path segments of an app link; for the app's own scheme the host is the first segment.
QStringList appLinkSegments(const QUrl &link);

}  // namespace mirrow::app
