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

// Who a link comes from. The app's own texts may carry the secret placeholders ("token", "uid", "name"),
// which are filled only into https links of the service's own hosts. A configured link opened because an
// outside link asked for it gets no secrets. A text from outside (a notification's link) is never opened
// outside the app and opens in the app only what outside links may open.
enum class LinkTrust { App, ConfiguredForOutside, Outside };

struct OpenLinkOptions {
    // Where an in-app route opens; none is the root navigator's context.
    QWidget *context = nullptr;
    // Placeholders are filled unless raw.
    bool raw = false;
    QVariantMap eventParams;
    // The analytics event of a launch; none is "launch_url", an empty text logs nothing.
    std::optional<QString> type;
    LinkTrust trust = LinkTrust::App;
};

struct LaunchOptions {
    bool raw = false;
    QVariantMap eventParams;
    std::optional<QString> type;
    LinkTrust trust = LinkTrust::App;
};

// Launches what the system can open (http, https and mailto links); the app's own links open inside it;
// anything else is tried once as an in-app route. True when the link went to the system.
QCoro::Task<bool> openLink(QString link, OpenLinkOptions options = {});
// Hands an http, https or mailto address to the system and logs the launch; false on any failure.
QCoro::Task<bool> launchExternal(QString link, LaunchOptions options = {});
// Whether the system has an application for the link; false for an empty or unparsable text.
QCoro::Task<bool> canOpenLink(QString link, bool raw = false);
// The configured link of `key` with the parameters added as a query; empty when the key has no value or
// there are no parameters.
QString buildConfigLink(const QString &key, const QList<QueryItem> &parameters);

// Scheme, "://", host, the port unless it is 443, 80 or none, and path: what analytics learns of a link.
QString launchedUrlForAnalytics(const QUrl &url);

}  // namespace mirrow::app
