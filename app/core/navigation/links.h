#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/router/route_state.h"

class QWidget;

namespace mirrow::app {

class Navigation;

// Who a link comes from; a link of unknown origin counts as from outside.
// - Outside: a text from outside the app (a deep link's target). It is never opened outside the app and
//   opens in the app only what outside links may open.
// - ConfiguredForOutside: a configured link opened because an outside link or a piece of content asked for
//   it. It may open outside the app but gets no secrets, and opens in the app only what outside links may.
// - Service: a text the service sent to show (a notice bar's or popup's link, a payment address, a link in
//   its HTML, an update's address). The secret placeholders ("token", "uid", "name") are filled only into
//   https links of the service's own hosts; in the app it opens only what outside links may open, so no
//   text of the service signs the user out, deletes the account or repairs the network unasked.
// - App: the app's own links (its menus and routes). Secrets as for Service; it may open every route.
enum class LinkTrust { Outside, ConfiguredForOutside, Service, App };

struct OpenLinkOptions {
    // Where an in-app route opens; none is the screen that is up (the navigation's root view). A link opened
    // from a page goes through the navigation of the page's view tree, which its caller hands over.
    QWidget *context = nullptr;
    // Placeholders are filled unless raw.
    bool raw = false;
    QVariantMap eventParams;
    // The analytics event of a launch; none is "launch_url", an empty text logs nothing.
    std::optional<QString> type;
    LinkTrust trust = LinkTrust::Outside;
};

struct LaunchOptions {
    bool raw = false;
    QVariantMap eventParams;
    std::optional<QString> type;
    LinkTrust trust = LinkTrust::Outside;
};

// `navigation` is the one a link goes through: its secret values, its notice of a link that opened nothing,
// its analytics, its app links and its root view; none is the case of a call without one (navigation.h).

// Launches what the system can open (http, https and mailto links); the app's own links open inside it;
// anything else is tried once as an in-app route. True when the link went to the system.
QCoro::Task<bool> openLink(const Navigation *navigation, QString link, OpenLinkOptions options = {});
// Hands an http, https or mailto address to the system and logs the launch; false on any failure.
QCoro::Task<bool> launchExternal(const Navigation *navigation, QString link, LaunchOptions options = {});
// Whether the system has an application for the link; false for an empty or unparsable text.
QCoro::Task<bool> canOpenLink(QString link, bool raw = false);
// The configured link of `key` (the navigation's configuration) with the parameters added as a query; empty
// when the key has no value or there are no parameters.
QString buildConfigLink(const Navigation *navigation, const QString &key, const QList<QueryItem> &parameters);

// Fills only the given placeholders: "{{" or more, the shortest run on one line, "}}" or more; the name is
// the match without its outer two braces on each side; a name without a value stays as written.
QString fillGivenPlaceholders(const QString &text, const QVariantMap &placeholders);

// Scheme, "://", host, the port unless it is 443, 80 or none, and path: what analytics learns of a link.
QString launchedUrlForAnalytics(const QUrl &url);

}  // namespace mirrow::app
