/*
 * Builds the textual pieces of request URLs: percent-encoded paths and query components, joined
 * field maps, port suffixes and base replacement. Both public encoders run the same loop and
 * differ just in the predicate that says which ASCII characters stay as they are. joinQuery turns
 * each value into text first and encodes it afterwards, so callers pass raw values.
 */
#include "url_building.h"

#include "compact_json.h"

namespace mirrow::app {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isAsciiAlnum(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// "?", "#", "&" and "=" stay, so a path that already carries a query keeps its structure. "%" does
// not: text encoded before is encoded again, "%20" becoming "%2520".
bool keptInPath(char16_t c)
{
    if (isAsciiAlnum(c))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',':
    case '-': case '.': case '/': case ':': case ';': case '=': case '?': case '@': case '_': case '~':
        return true;
    default:
        return false;
    }
}

// Narrows the path set by the characters that would split or change a query: "a+b=c" becomes
// "a%2Bb%3Dc", while "/" and ":" stay.
bool keptInComponent(char16_t c)
{
    switch (c) {
    case '&': case '=': case '?': case '#': case '+':
        return false;
    default:
        return keptInPath(c);
    }
}

// Collects neighbouring characters that need encoding into one run and converts the run to UTF-8
// as a whole. Converting each UTF-16 unit alone would break surrogate pairs. "é" becomes the bytes
// C3 A9 and so "%C3%A9".
template <typename Kept>
QString percentEncode(QStringView text, Kept kept)
{
    QString out;
    out.reserve(text.size() + 8);
    qsizetype runStart = -1;
    auto flushRun = [&](qsizetype end) {
        if (runStart < 0)
            return;
        const QByteArray utf8 = text.mid(runStart, end - runStart).toUtf8();
        for (unsigned char byte : utf8) {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(kHex[byte >> 4]));
            out.append(QLatin1Char(kHex[byte & 0xF]));
        }
        runStart = -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80 && kept(c)) {
            flushRun(i);
            out.append(QChar(c));
        } else if (runStart < 0) {
            runStart = i;
        }
    }
    // A run that reaches the end of the text has no kept character after it to flush it.
    flushRun(text.size());
    return out;
}

}  // namespace

QString percentEncodePath(QStringView text) { return percentEncode(text, keptInPath); }

QString percentEncodeQueryComponent(QStringView text) { return percentEncode(text, keptInComponent); }

QString querySeparator(const QString &text)
{
    return text.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?");
}

// QUrl gives -1 when the URL names no port. 8443 yields ":8443"; 80, 443 and 0 yield nothing.
QString portSuffix(const QUrl &url)
{
    const int port = url.port();
    if (port < 0 || port == 443 || port == 80 || port == 0)
        return {};
    return QLatin1Char(':') + QString::number(port);
}

// Strings pass through without quotes, whereas types not listed here, doubles and lists among
// them, take their JSON form. An invalid or null-pointer value becomes the word "null", not an
// empty text.
QString queryValueText(const QVariant &value)
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return value.toString();
    default:
        return QString::fromUtf8(compactJson(value));
    }
}

QString joinQuery(const FieldMap &map)
{
    QString out;
    for (const auto &[key, value] : map) {
        // Even an empty key and value leave "=" behind, so an empty result reliably marks the
        // first pair. Fields a = "x y" and b = true give "a=x%20y&b=true".
        if (!out.isEmpty())
            out.append(QLatin1Char('&'));
        out.append(percentEncodeQueryComponent(key));
        out.append(QLatin1Char('='));
        out.append(percentEncodeQueryComponent(queryValueText(value)));
    }
    return out;
}

// The prefix is left out when there are no fields, so a URL does not end in a bare "?" or "&".
QString joinQueryWithPrefix(const FieldMap &map, const QString &prefix)
{
    const QString joined = joinQuery(map);
    if (prefix.isEmpty() || joined.isEmpty())
        return joined;
    return prefix + joined;
}

QString withLeadingSlash(const QString &path, bool absoluteUrl)
{
    if (absoluteUrl || path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return path;
    return QLatin1Char('/') + path;
}

BaseAndPath applyBaseOverride(const QString &base, const QString &path, const QString &baseOverride)
{
    if (!baseOverride.isEmpty() && path.size() >= baseOverride.size())
        return {baseOverride, path.mid(baseOverride.size())};
    return {base, path};
}

}  // namespace mirrow::app
