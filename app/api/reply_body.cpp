/*
 * Reads reply bodies, JSON held in texts, dates and charset names leniently: input that cannot be
 * read comes back unchanged, as none, or wrapped under "data", not as an exception.
 * parseLongReplyBody chooses the route: a body in another charset is decoded to text first, a
 * large UTF-8 object is parsed straight from its bytes, and the rest goes through parseReplyBody.
 */
#include "reply_body.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

namespace mirrow::app {
namespace {

// Counted in UTF-16 code units, the unit of QString::size(), so both branches of
// parseLongReplyBody measure alike.
constexpr qsizetype kInlineTextLimit = 65'536;

bool isUtf8Name(const QByteArray &charset)
{
    const QByteArray lower = charset.toLower();
    return lower.isEmpty() || lower == "utf-8" || lower == "utf8";
}

std::optional<QJsonObject> objectFromUtf8(const QByteArray &utf8)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The number of UTF-16 code units the UTF-8 bytes decode to.
qsizetype utf16Length(const QByteArray &utf8)
{
    qsizetype units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) add nothing. A lead byte from 0xF0 starts a four-byte
        // character, which needs a surrogate pair: C3 A9 counts 1, F0 9F 98 80 counts 2.
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

}  // namespace

std::optional<QJsonObject> parseReplyBody(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QJsonValue decoded = decodeJsonObjectText(QJsonValue(text));
    if (decoded.isObject())
        return decoded.toObject();
    return QJsonObject{{QStringLiteral("data"), text}};
}

QJsonValue storedName(const QJsonValue &value)
{
    // Undefined becomes null because inserting an undefined value into a QJsonObject removes the
    // key.
    return value.isUndefined() ? QJsonValue() : decodeJsonObjectText(value);
}

QJsonValue decodeJsonObjectText(const QJsonValue &value)
{
    if (!value.isString())
        return value;
    const QString text = value.toString();
    // Other texts skip the parser, so plain names cost only this check.
    if (!text.startsWith(QLatin1Char('{')))
        return value;
    if (auto object = objectFromUtf8(text.toUtf8()))
        return *object;
    return value;
}

std::optional<QDateTime> parseDateOrNull(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QByteArray charsetOfContentType(const QByteArray &contentType)
{
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray trimmed = part.trimmed();
        if (trimmed.toLower().startsWith("charset=")) {
            // The name keeps its own letter case and loses its quotes: charset="ISO-8859-1" gives
            // ISO-8859-1.
            QByteArray name = trimmed.mid(8).trimmed();
            // The size check keeps a lone quote from counting as both the opening and the closing
            // one.
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
                name = name.mid(1, name.size() - 2);
            return name;
        }
    }
    return {};
}

QString decodeBodyText(const QByteArray &body, const QByteArray &charset)
{
    if (isUtf8Name(charset))
        return QString::fromUtf8(body);
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return QString::fromUtf8(body);
    return decoder.decode(body);
}

std::optional<QJsonObject> parseLongReplyBody(const QByteArray &body, const QByteArray &charset)
{
    if (!isUtf8Name(charset)) {
        const QString text = decodeBodyText(body, charset);
        if (text.size() <= kInlineTextLimit || !text.startsWith(QLatin1Char('{')))
            return parseReplyBody(text);
        if (auto object = objectFromUtf8(text.toUtf8()))
            return object;
        // The text has just failed to parse, so it is wrapped here; parseReplyBody would parse it
        // a second time.
        return QJsonObject{{QStringLiteral("data"), text}};
    }
    // UTF-8 is what the parser reads: a large object is parsed from the bytes without a text copy.
    if (body.startsWith('{') && utf16Length(body) > kInlineTextLimit) {
        if (auto object = objectFromUtf8(body))
            return object;
    }
    return parseReplyBody(QString::fromUtf8(body));
}

}  // namespace mirrow::app
