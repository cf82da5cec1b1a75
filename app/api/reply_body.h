#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace mirrow::app {

// A reply body as a map: none for an empty text; the object for a text that decodes to a JSON object;
// {"data": the text} for anything else (an array, a number, HTML, whitespace before "{", broken JSON).
std::optional<QJsonObject> parseReplyBody(const QString &text);

// A text that begins with "{" and decodes to a JSON object becomes that object; every other value, and a
// text that fails to decode, comes back unchanged.
QJsonValue decodeJsonObjectText(const QJsonValue &value);

// A record's name as kept: decodeJsonObjectText of the value, null when there is none.
QJsonValue storedName(const QJsonValue &value);

// The text read as an ISO-8601 date and time; none when it is not one.
std::optional<QDateTime> parseDateOrNull(const QString &text);

// The charset a Content-Type value names ("" when none).
QByteArray charsetOfContentType(const QByteArray &contentType);
// The body as text in the named charset; UTF-8 when none is named or the name is unknown.
QString decodeBodyText(const QByteArray &body, const QByteArray &charset);
// parseReplyBody of a body of any length; meant for a worker, it touches no shared state.
std::optional<QJsonObject> parseLongReplyBody(const QByteArray &body, const QByteArray &charset);

}  // namespace mirrow::app
