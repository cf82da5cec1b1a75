#pragma once

#include <QString>
#include <QVariant>

namespace mirrow::app {

// Removes what must never reach a log line, a remote log record or an analytics parameter: the query of
// every URL in the text, and the values of secret fields (token, password, sign, verification code and
// the like) written as key=value or as JSON members.
QString redactSecrets(const QString &text);

// The same for every text inside a value (map entries, list items); a secret field's value becomes the
// placeholder whatever its kind.
QVariant redactSecretsIn(const QVariant &value);

// True for the names of fields whose values are secrets.
bool isSecretFieldName(const QString &name);

// The placeholder that takes a secret's place.
inline QString redactedPlaceholder() { return QStringLiteral("[redacted]"); }

}  // namespace mirrow::app
