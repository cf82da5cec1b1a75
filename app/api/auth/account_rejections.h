#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>

#include "core/message_error.h"

namespace mirrow::app {

// The rejections of the account flows. Every text is a MessageException made through the translations:
// one key through `translate`, or a list of keys, most specific first (the flow's purpose word, then the
// account kind, then a generic key), through `translateFirst`.

// The key of an account kind: the kind followed directly by a suffix that begins with an underscore.
inline QString kindKey(const QString &kind, const QString &suffix) { return kind + suffix; }

// Raises the MessageException of one key's text.
[[noreturn]] void refuseWith(const QString &key);
// Raises the MessageException of the first key the current language holds.
[[noreturn]] void refuseWithFirst(const QStringList &keys);

// One row of an account flow's reason table: the service's reasons (compared exactly) and the keys tried
// for them, most specific first; a row of one key uses `translate`.
struct AccountReasonRow {
    QStringList reasons;
    QStringList keys;
};

// The text of the first row listing `reason`, else the reason itself (none stays none).
std::optional<QString> accountRefusalText(const std::optional<QString> &reason,
                                          std::initializer_list<AccountReasonRow> table);

// A sign-in refused because the account is signed in on as many devices as it may use.
class DeviceLimitReached : public MessageException {
public:
    using MessageException::MessageException;
};

// A new password was set, and the sign-in after it met the device limit: `devices` are the ones the user
// may give up a place of, as the login page's device check lists them.
class PasswordSetAtDeviceLimit : public MessageException {
public:
    PasswordSetAtDeviceLimit(std::optional<QString> text, QList<QJsonObject> devices)
        : MessageException(std::move(text)), m_devices(std::move(devices))
    {
    }
    const QList<QJsonObject> &devices() const { return m_devices; }

private:
    QList<QJsonObject> m_devices;
};

// The three spellings the service uses for an account or contact that exists already.
QStringList alreadyExistsReasons();
// The four not-found reasons.
QStringList notFoundReasons();
// The three reasons for a contact or name the service does not accept.
QStringList notAcceptedReasons();
// The five reasons for a mail or message server that did not answer.
QStringList serverTimeoutReasons();

}  // namespace mirrow::app
