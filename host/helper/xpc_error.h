/*
 * A small value type that pairs a kind of error with its message. The constructor is private, so
 * other code makes errors through the three named functions.
 */
#pragma once

#include <QString>

namespace mirrow::host {

// The host's helper error. Its description is the message the channels report.
class XPCError {
public:
    enum class Kind { helperInstallation, helperConnection, unknown };

    static XPCError helperInstallation(const QString &message) { return {Kind::helperInstallation, message}; }
    static XPCError helperConnection(const QString &message) { return {Kind::helperConnection, message}; }
    static XPCError unknown() { return {Kind::unknown, {}}; }

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    QString description() const;
    QString localizedDescription() const { return description(); }

private:
    // Not explicit, because the functions above return braced lists that convert through it.
    XPCError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind;
    QString m_message;
};

}  // namespace mirrow::host
