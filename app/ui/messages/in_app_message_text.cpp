/*
 * Turns raw message fields into the texts the list and the detail page show and the ids they
 * compare, without keeping any state between calls.
 */
#include "in_app_message_text.h"

#include <QRegularExpression>

#include "core/values/html_check.h"
#include "core/values/server_values.h"

namespace mirrow::app {

QString plainMessageText(const QString &text)
{
    static const QRegularExpression kTag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression kSpaces(QStringLiteral("\\s+"));
    QString plain = text;
    // Tags go before white space is collapsed, so "<b>Hi</b><br>you" ends as "Hi you", with one
    // space and no joined words.
    if (containsHtml(plain))
        plain.replace(kTag, QStringLiteral(" "));
    plain.replace(kSpaces, QStringLiteral(" "));
    return plain.trimmed();
}

QString messageDateText(const QJsonObject &message, const std::optional<QDateTime> &accountCreated)
{
    const QJsonValue stored = message.value(QLatin1String("date"));
    if (!stored.isString())
        return {};
    QDateTime date = QDateTime::fromString(stored.toString(), Qt::ISODateWithMs);
    if (!date.isValid())
        return {};
    date = date.toLocalTime();
    // Points in time are compared, so differing time zones do not matter.
    if (accountCreated && accountCreated->isValid() && *accountCreated > date)
        date = accountCreated->toLocalTime();
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QString> messageIdText(const QJsonObject &message)
{
    const QJsonValue id = message.value(QLatin1String("id"));
    // An absent id and a JSON null count alike.
    if (id.isUndefined() || id.isNull())
        return std::nullopt;
    return scalarText(id);
}

}  // namespace mirrow::app
