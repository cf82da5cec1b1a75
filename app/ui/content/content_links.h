#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

class Navigation;

// Opens a link that came with the service's content or that the user typed (an ad's link, a typed address,
// a bookmark): http, https and mailto go to the system; anything else opens in the app only a page that
// outside links may open, never an action; no secret placeholder is filled, and the app's identifiers
// (device id, channel, …) only into links of the service's own hosts; any other link goes out as written.
// `type` is the launch's analytics event (none: "launch_url"). True when the link went to the system.
QCoro::Task<bool> openContentLink(const Navigation *navigation, QString link,
                                  std::optional<QString> type = std::nullopt, QVariantMap params = {});

}  // namespace mirrow::app
