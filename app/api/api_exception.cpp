/*
 * Turns the error map of a failed reply into an exception that can be thrown, with a message to
 * show and an optional reason. initApiException picks both from the map, and the constructor joins
 * them into the text that what() and text() return.
 */
#include "api_exception.h"

#include "compact_json.h"
#include "core/i18n/locale_model.h"

namespace mirrow::app {
namespace {

std::string textForm(const std::optional<QString> &reason, const QString &message)
{
    QString text = QStringLiteral("ApiException: ");
    if (reason)
        text += *reason + QStringLiteral(" -> ");
    text += message;
    return text.toStdString();
}

}  // namespace

// The base class is initialised before the members, so textForm reads the reason and message
// before they are moved from.
ApiException::ApiException(std::optional<QJsonObject> error, QString message, std::optional<QString> reason)
    : std::runtime_error(textForm(reason, message)), m_error(std::move(error)), m_message(std::move(message)),
      m_reason(std::move(reason))
{
}

// The text was stored as UTF-8 by toStdString and is read back as UTF-8, so non-Latin messages
// survive.
QString ApiException::text() const { return QString::fromStdString(what()); }

ApiException initApiException(const std::optional<QJsonObject> &error)
{
    QString message;
    std::optional<QString> reason;
    if (error) {
        const QJsonValue messageValue = error->value(QLatin1String("message"));
        if (messageValue.isString())
            message = messageValue.toString();
        // A reason that is not a string, such as a number or an object, is written out as compact
        // JSON; an absent or null one leaves the reason unset.
        const QJsonValue reasonValue = error->value(QLatin1String("reason"));
        if (reasonValue.isString())
            reason = reasonValue.toString();
        else if (!reasonValue.isUndefined() && !reasonValue.isNull())
            reason = QString::fromUtf8(compactJson(reasonValue.toVariant()));
        // Only a message that is not a string is replaced; an empty string from the map is kept.
        if (!messageValue.isString())
            message = translate(QStringLiteral("error_503"));
    } else {
        message = translate(QStringLiteral("error_503"));
    }
    return ApiException(error, message, reason);
}

}  // namespace mirrow::app
