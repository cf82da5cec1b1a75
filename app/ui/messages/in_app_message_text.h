#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace mirrow::app {

// A title or body as one plain line of text: tags of an HTML text become spaces, every run of white space
// one space, the ends trimmed.
QString plainMessageText(const QString &text);

// The day a message shows, "yyyy-MM-dd" in local time; empty without a date. A message dated before the
// user's account was made shows the account's creation day.
QString messageDateText(const QJsonObject &message, const std::optional<QDateTime> &accountCreated);

// The message's id as text; none when it has none.
std::optional<QString> messageIdText(const QJsonObject &message);

}  // namespace mirrow::app
