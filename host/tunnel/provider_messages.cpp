/*
 * Builds the compact JSON documents sent to the extension and turns its STUN answer into either a
 * reply map or an error. Setter messages are joined by hand from pieces the JSON writer has
 * escaped, which keeps the caller's member order; the STUN request goes through QJsonObject, which
 * sorts its keys. The id put into a STUN request must also be given to readStunReply, which
 * refuses an answer carrying another one. The functions share no state.
 */
#include "provider_messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUuid>

namespace mirrow::host::providermessages {
namespace {

// One JSON value as the writer renders it inside an array, without the brackets.
QByteArray jsonValue(const QJsonValue &value) {
    // The value is wrapped in an array so that the document writer accepts a bare text or number:
    // a"b is written as ["a\"b"], and dropping the first and last byte leaves "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray jsonText(const std::optional<QString> &text) {
    return text ? jsonValue(QJsonValue(*text)) : QByteArrayLiteral("null");
}

TunnelError stunError(qint64 code, const QString &description) {
    return TunnelError{QString::fromLatin1(kStunErrorDomain), code, description};
}

QString decodedOr(const QByteArray &bytes, const QString &fallback) {
    // Stateless makes a UTF-8 sequence cut off at the end count as an error instead of being held
    // for more input. The decoding runs when the result becomes a QString, so hasError is
    // meaningful only after that.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder(bytes);
    return decoder.hasError() ? fallback : text;
}

}  // namespace

QByteArray settingMessage(const char *cmd, std::initializer_list<Member> members) {
    // "cmd" comes first, so each member can simply bring its own leading comma; no members gives
    // {"cmd":"x"}, and an absent state gives {"cmd":"setforce","state":null}.
    QByteArray out = "{\"cmd\":" + jsonText(QString::fromLatin1(cmd));
    for (const auto &[name, value] : members)
        out += ',' + jsonText(QString::fromLatin1(name)) + ':' + jsonText(value);
    out += '}';
    return out;
}

QString newRequestId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray stunRequest(const QString &id, const std::optional<QString> &server,
                       const std::optional<QString> &port, bool preferIPv6) {
    // A default QJsonValue is null, which keeps the key in the object.
    auto text = [](const std::optional<QString> &value) { return value ? QJsonValue(*value) : QJsonValue(); };
    const QJsonObject request{{"cmd", "stun"},
                              {"id", id},
                              {"server", text(server)},
                              {"port", text(port)},
                              {"prefer_ipv6", preferIPv6}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

StunOutcome readStunReply(const std::optional<QByteArray> &answer, const QString &id) {
    if (!answer) return {std::nullopt, stunError(-3, QStringLiteral("No response data"))};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*answer, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        QString description = parseError.errorString();
        if (description.isEmpty()) description = QStringLiteral("(no description)");
        description += QStringLiteral(", raw response received: ") +
                       decodedOr(*answer, QStringLiteral("(unreadable response)"));
        return {std::nullopt,
                TunnelError{QString::fromLatin1(kJsonReaderDomain), qint64(parseError.error), description}};
    }
    const QJsonObject reply = document.object();
    const QJsonValue replyId = reply.value("id");
    // The comparison is exact, letter case included. A missing or non-text id fails isString.
    if (!document.isObject() || !replyId.isString() || replyId.toString() != id)
        return {std::nullopt, stunError(-4, QStringLiteral("Mismatched response id"))};
    // The presence of the key decides, not its value: "error":null still gives -5 with the text
    // null, and an object is reported as its compact JSON.
    if (reply.contains("error")) {
        const QJsonValue error = reply.value("error");
        const QString text = error.isString() ? error.toString() : QString::fromUtf8(jsonValue(error));
        return {std::nullopt, stunError(-5, text)};
    }
    return {reply.toVariantMap(), std::nullopt};
}

}  // namespace mirrow::host::providermessages
