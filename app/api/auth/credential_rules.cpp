#include "credential_rules.h"

#include <locale>
#include <regex>
#include <string>

#include "core/config/remote_config.h"

namespace mirrow::app {
namespace {

const QString kInvalidInputKey = QStringLiteral("invalid_input_regex");
const QString kEmailKey = QStringLiteral("email_regex");
const QString kPhoneKey = QStringLiteral("phone_regex");
const QString kPhoneFormattingKey = QStringLiteral("phone_formatting_regex");
const QString kPhonePrependKey = QStringLiteral("phone_prepend");

const QString kDefaultInvalidInput = QStringLiteral("[#&;]");
const QString kDefaultEmail = QStringLiteral(R"(^\w+(?:[-+.]\w+)*@\w+(?:[-.]\w+)*\.\w+(?:[-.]\w+)*$)");
const QString kDefaultPhone = QStringLiteral(R"(^(?:\+\s*)?(?:\d\s*){1,16}$)");
const QString kDefaultPhoneFormatting = QStringLiteral(R"(^(?:\D*8\D*6)|\D)");
const QString kDefaultPhonePrepend = QStringLiteral("86");

// The standard library's engine backtracks recursively, one level per character a repetition takes; texts
// past this bound are longer than any account name or contact by far and are not matched at all.
constexpr qsizetype kMaxMatchedCharacters = 1024;

constexpr qsizetype kMinCredentialLength = 6;
constexpr qsizetype kMaxCredentialLength = 32;

// A configured value; an absent key (or one holding none) takes the default, an empty text stays empty.
QString configured(const QString &key, const QString &fallback)
{
    return RemoteConfig::instance().value(key).value_or(fallback);
}

// Characters as single units (UTF-32 on Linux), so `.` and `\D` take one character, not one byte.
std::wstring wide(const QString &text) { return text.toStdWString(); }

// ECMAScript grammar in the classic locale: `\w`, `\d` and `\s` stay ASCII whatever locale the program runs
// in, as ECMAScript defines them without Unicode mode.
std::wregex compile(const QString &pattern)
{
    std::wregex expression;
    expression.imbue(std::locale::classic());
    try {
        expression.assign(wide(pattern), std::regex_constants::ECMAScript);
    } catch (const std::regex_error &error) {
        throw PatternError("the configured pattern does not compile: " + std::string(error.what()));
    }
    return expression;
}

bool searchConfigured(const QString &key, const QString &fallback, const QString &text)
{
    const QString pattern = configured(key, fallback);
    if (text.isEmpty() || pattern.isEmpty())
        return false;
    const std::wregex expression = compile(pattern);
    if (text.size() > kMaxMatchedCharacters)
        return false;
    return std::regex_search(wide(text), expression);
}

// The ASCII digits of the text, in order.
QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits;
}

}  // namespace

bool hasForbiddenCharacters(const QString &text)
{
    // A text too long to match is refused: no name, contact, password or code comes near that length.
    if (text.size() > kMaxMatchedCharacters && !configured(kInvalidInputKey, kDefaultInvalidInput).isEmpty())
        return true;
    return searchConfigured(kInvalidInputKey, kDefaultInvalidInput, text);
}

bool isEmailAddress(const std::optional<QString> &text)
{
    return text && searchConfigured(kEmailKey, kDefaultEmail, *text);
}

bool isPhoneNumber(const std::optional<QString> &text)
{
    return text && searchConfigured(kPhoneKey, kDefaultPhone, *text);
}

QString stripPhoneNumber(const QString &text)
{
    const QString pattern = configured(kPhoneFormattingKey, kDefaultPhoneFormatting);
    if (text.isEmpty() || pattern.isEmpty())
        return text;
    const std::wregex expression = compile(pattern);
    if (text.size() > kMaxMatchedCharacters)
        return text;
    return QString::fromStdWString(std::regex_replace(wide(text), expression, std::wstring()));
}

QString phoneWithPrefix(const QString &text)
{
    // Without a default code the service names phone accounts by their national digits alone.
    const QString prefix = configured(kPhonePrependKey, kDefaultPhonePrepend);
    if (!prefix.isEmpty() && text.trimmed().startsWith(QLatin1Char('+')))
        return digitsOf(text);
    return prefix + stripPhoneNumber(text);
}

QString internationalPhoneNumber(const QString &text) { return QLatin1Char('+') + phoneWithPrefix(text); }

QString internationalPhoneOfAccount(const QString &accountName) { return QLatin1Char('+') + digitsOf(accountName); }

AccountName classifyAccountName(const QString &typed, bool prefixPhone)
{
    AccountName account;
    const bool phone = isPhoneNumber(typed);
    account.name = phone && prefixPhone ? phoneWithPrefix(typed) : typed;
    if (phone)
        account.kind = kPhoneKind;
    else if (isEmailAddress(account.name))
        account.kind = kEmailKind;
    else
        account.kind = kUsernameKind;
    if (account.name != typed)
        account.asTyped = typed;
    return account;
}

bool readsAsDecimalInteger(const QString &code)
{
    const QString trimmed = code.trimmed();
    qsizetype start = 0;
    if (!trimmed.isEmpty() && (trimmed.front() == QLatin1Char('+') || trimmed.front() == QLatin1Char('-')))
        start = 1;
    if (start >= trimmed.size())
        return false;
    for (qsizetype i = start; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool fits = false;
    trimmed.toLongLong(&fits, 10);
    return fits;
}

bool hasCredentialLength(const QString &text)
{
    return text.size() >= kMinCredentialLength && text.size() <= kMaxCredentialLength;
}

}  // namespace mirrow::app
