#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

namespace mirrow::app {

// How the app reads what a user types as an account name, a contact, a password or a code. Each rule is a
// pattern (or, for the phone prefix, a text) of the remote configuration with a built-in default; the
// value is read at every call, so a configuration refresh applies to the next one. Patterns are
// ECMAScript regular expressions, case-sensitive and not multi-line, with ASCII `\w`, `\d` and `\s`.

// A configured pattern that does not compile. It reaches the caller like any other failure of its flow.
class PatternError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The three account kinds, sent as the request field "type" and part of the rejection keys.
inline const QString kPhoneKind = QStringLiteral("phone");
inline const QString kEmailKind = QStringLiteral("email");
inline const QString kUsernameKind = QStringLiteral("username");

// True when "invalid_input_regex" (default "[#&;]") is found anywhere in the text.
bool hasForbiddenCharacters(const QString &text);
// True when "email_regex" is found in the text; false for none.
bool isEmailAddress(const std::optional<QString> &text);
// True when "phone_regex" is found in the text; false for none.
bool isPhoneNumber(const std::optional<QString> &text);
// The text with every match of "phone_formatting_regex" removed: by default a leading 8 and 6 (with any
// non-digits before and between them) and every other non-digit.
QString stripPhoneNumber(const QString &text);
// A phone number as the service names accounts: the calling code and the national digits. A text that
// starts with "+" carries its own calling code and keeps it; other digits are taken as national ones and
// get "phone_prepend" (default "86") in front, after the stripping above drops a leading default code. An
// empty "phone_prepend" sends the stripped digits alone.
QString phoneWithPrefix(const QString &text);
// The same number in international form, "+" and those digits, as phone accounts are remembered: read back
// into the login field it names the same account whatever the default calling code.
QString internationalPhoneNumber(const QString &text);
// A phone account's name as the service gives it (the calling code always included), "+" and its digits.
QString internationalPhoneOfAccount(const QString &accountName);

// An account name as the endpoints send it.
struct AccountName {
    QString name;                         // the name to send
    QString kind;                         // "phone", "email" or "username"
    std::optional<QString> asTyped;       // the name as typed, only when it differs from `name`
};

// A phone number (tested on the text as typed) is sent prefixed unless `prefixPhone` is off; the kind is
// "phone" for one, else "email" for an e-mail address, else "username".
AccountName classifyAccountName(const QString &typed, bool prefixPhone = true);

// True when the code, white space at both ends ignored, is an optional sign and decimal digits whose value
// fits a signed 64-bit integer.
bool readsAsDecimalInteger(const QString &code);

// True when the text has between 6 and 32 characters, the bounds of account names, contacts and passwords.
bool hasCredentialLength(const QString &text);

}  // namespace mirrow::app
