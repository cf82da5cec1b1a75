#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

class ApiClient;

// The service's editorial items of one content type ("faq", "top-sites", "ads", "tour") in one language.
// The language goes out with hyphens ("zh-hans"); a 404 for such a form is asked once more as the app
// writes it ("zh_hans"). An error envelope raises ApiException; a reply that cannot be read raises
// ReplyShapeError, so callers keep what they showed.
QCoro::Task<QJsonArray> fetchWebContents(ApiClient &client, QString language, QString contentType,
                                         bool languageFallback = true,
                                         std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// The text content of an HTML fragment: tags dropped, character references decoded; "" for none.
QString plainTextOf(const QJsonValue &value);

// Whether the item is meant for this app: its "field_apps" lists none or lists this app.
bool passesAppFilter(const QJsonObject &item);
// Whether the pattern names this install's channel, exactly or as a wildcard.
bool channelMatches(const QString &pattern);
// Whether the item's "field_exclude_channels" names this install's channel.
bool excludedForChannel(const QJsonObject &item);

// Makes the service's relative ("/…") and "internal:" links absolute: through the API host's content
// proxy, or the official web site when one is configured (and preferred). In html mode every href and src
// attribute start is rewritten; otherwise the value's plain text is, at its start. None stays none.
std::optional<QString> resolveContentLinks(const QJsonValue &value, bool html = false, bool preferOfficialWeb = true);

}  // namespace mirrow::app
