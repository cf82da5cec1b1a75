/*
 * Writes a request as JSON text and scrambles it, and on the way back undoes the reply's
 * scrambling and parses it. Both directions derive their one-byte key from the total length, so
 * they work on complete messages only, not on pieces. Parsing does not throw on malformed input;
 * it yields an error reply instead.
 */
#include "zpq_message.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

#include "api/compact_json.h"

namespace mirrow::app {

QByteArray ZPQMessage::wireText(qint64 nowMs) const
{
    QByteArray out;
    out.reserve(128 + data.size() * 24);
    out.append("{\"path\":");
    appendJsonString(out, path);
    out.append(",\"domain\":");
    appendJsonString(out, domain);
    out.append(",\"data\":");
    out.append(compactJson(data));
    out.append(",\"timestamp\":");
    out.append(QByteArray::number(nowMs));
    out.append('}');
    return out;
}

QByteArray scrambleRequest(const QByteArray &plain)
{
    QByteArray out(plain.size(), Qt::Uninitialized);
    // 300 bytes give the key 44; a length that is a multiple of 256 gives 0 and leaves the bytes
    // unchanged.
    const auto key = static_cast<unsigned char>(plain.size() & 0xFF);
    const auto *in = reinterpret_cast<const unsigned char *>(plain.constData());
    auto *dst = reinterpret_cast<unsigned char *>(out.data());
    for (qsizetype i = 0; i < plain.size(); ++i)
        dst[i] = in[i] ^ key;
    return out;
}

QByteArray descrambleReply(const QByteArray &scrambled)
{
    const qsizetype n = scrambled.size();
    QByteArray out(n, Qt::Uninitialized);
    if (n == 0)
        return out;
    const auto key = static_cast<unsigned char>(n & 0xFF);
    const auto *in = reinterpret_cast<const unsigned char *>(scrambled.constData());
    auto *dst = reinterpret_cast<unsigned char *>(out.data());
    dst[0] = in[0];
    // Runs forwards because each byte needs the decoded one before it. The two bytes 7B 04 have
    // the key 2: 04 XOR 02 XOR 7B is 7D, so the text is {}.
    for (qsizetype i = 1; i < n; ++i)
        dst[i] = in[i] ^ key ^ dst[i - 1];
    return out;
}

ZPQReply ZPQReply::ofData(QJsonObject object)
{
    ZPQReply reply;
    // Set even for an empty object, so isError() is false for {}.
    reply.data = std::move(object);
    return reply;
}

ZPQReply ZPQReply::ofError(const QString &code, const QString &message, const QString &type)
{
    ZPQReply reply;
    reply.error = QJsonObject{{QStringLiteral("message"), message}, {QStringLiteral("code"), code},
                              {QStringLiteral("type"), type}};
    return reply;
}

QJsonObject ZPQReply::envelope() const
{
    if (data)
        return QJsonObject{{QStringLiteral("data"), *data}};
    return QJsonObject{{QStringLiteral("error"), error}};
}

ZPQReply replyFromBytes(const QByteArray &plain)
{
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(plain);
    if (decoder.hasError())
        return ZPQReply::ofError(QStringLiteral("6006"), QStringLiteral("FormatException: Invalid UTF-8 byte sequence"),
                                 QStringLiteral("FormatException"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(plain, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return ZPQReply::ofError(QStringLiteral("6007"), text + QStringLiteral(" - ") + parseError.errorString(),
                                 QStringLiteral("FormatException"));
    // An array parses without an error too, so the kind is checked separately.
    if (!document.isObject())
        return ZPQReply::ofError(QStringLiteral("6007"), text + QStringLiteral(" - the reply is not a JSON object"),
                                 QStringLiteral("FormatException"));
    return ZPQReply::ofData(document.object());
}

}  // namespace mirrow::app
