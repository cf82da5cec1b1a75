#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>
#include <stdexcept>

namespace mirrow::app {

// The failure of the custom message transport, raised for an error reply {"message", "code", "type"}.
// Its text is "ZPQException: " followed by its message.
class ZPQException : public std::runtime_error {
public:
    explicit ZPQException(QJsonObject error);

    const QJsonObject &error() const { return m_error; }
    const std::optional<QString> &code() const { return m_code; }
    const std::optional<QString> &type() const { return m_type; }
    const QString &message() const { return m_message; }
    QString text() const { return QString::fromStdString(what()); }

private:
    ZPQException(QJsonObject error, std::optional<QString> code, std::optional<QString> type, QString message);

    QJsonObject m_error;
    std::optional<QString> m_code;
    std::optional<QString> m_type;
    QString m_message;
};

}  // namespace mirrow::app
