/*
 * Builds the exception's code, type and message from the fields of an error reply, with a
 * translated text naming the code when the reply brings no message.
 */
#include "zpq_exception.h"

#include "core/values/server_values.h"
#include "core/i18n/locale_model.h"

namespace mirrow::app {
namespace {

QString messageOf(const QJsonObject &error, const std::optional<QString> &code)
{
    if (auto message = scalarText(error.value(QLatin1String("message"))))
        return *message;
    const Placeholders placeholders{{QStringLiteral("code"), code.value_or(QStringLiteral("N/A"))}};
    return translate(QStringLiteral("error_503_with_code"), std::nullopt, placeholders);
}

}  // namespace

// `error` is copied, not moved, since the sibling arguments read it in no fixed order.
ZPQException::ZPQException(QJsonObject error)
    : ZPQException(error, scalarText(error.value(QLatin1String("code"))), scalarText(error.value(QLatin1String("type"))),
                   messageOf(error, scalarText(error.value(QLatin1String("code")))))
{
}

// The base is initialised first, so it reads `message` before that is moved.
ZPQException::ZPQException(QJsonObject error, std::optional<QString> code, std::optional<QString> type, QString message)
    : std::runtime_error((QStringLiteral("ZPQException: ") + message).toStdString()), m_error(std::move(error)),
      m_code(std::move(code)), m_type(std::move(type)), m_message(std::move(message))
{
}

}  // namespace mirrow::app
