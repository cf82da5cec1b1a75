#include "typed_address.h"

#include <QRegularExpression>
#include <QUrl>

#include "core/config/remote_config.h"
#include "ui/content/content_links.h"

namespace mirrow::app {
namespace {

// A public web search; typed text goes there only when the user asks for it.
const QString kWebSearchBase = QStringLiteral("https://duckduckgo.com/?q=");

// Keeps two cases apart: without the key the result is none and the built-in pattern applies,
// while a key without a value gives an empty pattern, which matches nothing.
std::optional<QString> configuredPattern()
{
    const RemoteConfig &config = RemoteConfig::instance();
    if (!config.contains(QStringLiteral("url_regex")))
        return std::nullopt;
    return config.value(QStringLiteral("url_regex")).value_or(QString());
}

bool hasScheme(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty();
}

}  // namespace

const QString kBuiltInAddressPattern = QStringLiteral(
    "^(?:(?:[a-zA-Z0-9-]+\\.)+[a-zA-Z]{2,}|(?:\\d{1,3}\\.){3}\\d{1,3})(?::[0-9]{1,5})?(?:\\/[^\\s]*)?(?:\\?[^\\s]*)?(?:#[^\\s]*)?$");

QString webSearchAddress(const QString &text)
{
    return kWebSearchBase + QString::fromLatin1(QUrl::toPercentEncoding(text));
}

bool matchesAddressPattern(const QString &text, const std::optional<QString> &pattern)
{
    if (text.isEmpty() || text.size() > kMaxTypedAddressLength || (pattern && pattern->isEmpty()))
        return false;
    // Compiled once and shared by later calls; a configured pattern with the same text leaves
    // `configured` empty and so uses this one.
    static const QRegularExpression builtIn(kBuiltInAddressPattern);
    QRegularExpression configured;
    if (pattern && *pattern != kBuiltInAddressPattern)
        configured.setPattern(*pattern);
    const QRegularExpression &expression = pattern && configured.isValid() && !configured.pattern().isEmpty() ? configured : builtIn;
    // The whole text must match, whatever anchors the configured pattern has.
    const QRegularExpressionMatch match = expression.match(text);
    // Only the first match counts: the pattern "a|ab" takes 1 of the 2 characters of "ab", so that
    // text is refused.
    return match.hasMatch() && match.capturedStart(0) == 0 && match.capturedLength(0) == text.size();
}

bool matchesAddressPattern(const QString &text) { return matchesAddressPattern(text, configuredPattern()); }

QString typedAddressTarget(const QString &text, const std::optional<QString> &pattern)
{
    if (text.size() <= kMaxTypedAddressLength && hasScheme(text))
        return text;
    if (matchesAddressPattern(text, pattern)) {
        const QString address = QStringLiteral("https://") + text;
        if (hasScheme(address))
            return address;
    }
    return webSearchAddress(text);
}

QCoro::Task<> openTypedAddress(const Navigation *navigation, QString text)
{
    co_await openContentLink(navigation, typedAddressTarget(text, configuredPattern()));
}

}  // namespace mirrow::app
