#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>
#include <stdexcept>

#include "core/message_error.h"

namespace mirrow::app {

// The failure an endpoint wrapper raises for an error envelope. Its text is "ApiException: ", the reason and
// " -> " when there is a reason, then the message.
class ApiException : public std::runtime_error, public MessageError {
public:
    ApiException(std::optional<QJsonObject> error, QString message, std::optional<QString> reason);

    const std::optional<QJsonObject> &error() const { return m_error; }
    const QString &message() const { return m_message; }
    const std::optional<QString> &reason() const { return m_reason; }
    QString text() const;
    QString ownMessage() const override { return m_message; }

private:
    std::optional<QJsonObject> m_error;
    QString m_message;
    std::optional<QString> m_reason;
};

// Builds the exception from an error map: message = the map's "message" (a text), else the translation of
// "error_503"; reason = the map's "reason" in its text form, or none.
ApiException initApiException(const std::optional<QJsonObject> &error);

}  // namespace mirrow::app
