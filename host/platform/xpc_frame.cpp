/*
 * Turns messages into length-prefixed JSON frames and back. Outgoing messages become compact JSON
 * behind a header; incoming bytes collect in a FrameReader, which cuts out payloads for the
 * decoders. The decoders check the type of each field they use and ignore extra keys. Framing
 * errors stick to the reader, while a payload that does not decode only yields none and leaves the
 * decision to the caller.
 */
#include "xpc_frame.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

namespace mirrow::host::xpc {
namespace {

std::optional<QJsonObject> decodeObject(const QByteArray &payload)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    // An array is valid JSON too, but only an object can carry the named fields.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Ids are positive integers that a double carries exactly.
std::optional<qint64> decodeId(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    const auto id = static_cast<qint64>(number);
    // The cast drops a fraction, so 1.5 becomes 1 and no longer equals the number; 0 and negatives
    // fail the lower bound.
    if (number < 1 || number > 9007199254740991.0 || static_cast<double>(id) != number)
        return std::nullopt;
    return id;
}

QByteArray compact(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

}  // namespace

QByteArray encodeFrame(const QByteArray &payload)
{
    QByteArray frame(kFrameHeaderBytes, Qt::Uninitialized);
    // The length leaves out the header: a payload of 5 bytes gives 00 00 00 05 and a frame of 9
    // bytes. No cap is applied here.
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), frame.data());
    frame.append(payload);
    return frame;
}

QByteArray encodeRequest(const XpcRequest &request)
{
    return encodeFrame(compact({{"id", request.id}, {"method", request.method}, {"args", request.args}}));
}

QByteArray encodeReply(const XpcReply &reply)
{
    return encodeFrame(compact({{"id", reply.id}, {"reply", reply.reply}}));
}

std::optional<XpcRequest> decodeRequest(const QByteArray &payload)
{
    const auto object = decodeObject(payload);
    if (!object)
        return std::nullopt;
    const auto id = decodeId(object->value("id"));
    const QJsonValue method = object->value("method");
    const QJsonValue args = object->value("args");
    // A missing key reads as undefined and fails these type tests; an empty args array passes.
    if (!id || !method.isString() || method.toString().isEmpty() || !args.isArray())
        return std::nullopt;
    return XpcRequest{*id, method.toString(), args.toArray()};
}

std::optional<XpcReply> decodeReply(const QByteArray &payload)
{
    const auto object = decodeObject(payload);
    if (!object)
        return std::nullopt;
    const auto id = decodeId(object->value("id"));
    const QJsonValue reply = object->value("reply");
    if (!id || !reply.isArray())
        return std::nullopt;
    return XpcReply{*id, reply.toArray()};
}

void FrameReader::append(const QByteArray &bytes)
{
    if (!failed())
        m_buffer.append(bytes);
}

std::optional<QByteArray> FrameReader::next()
{
    if (failed() || m_buffer.size() < kFrameHeaderBytes)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    // Judged from the header alone, so an oversized frame is refused before its payload is
    // collected.
    if (length == 0 || qsizetype(length) > m_max) {
        m_error = QStringLiteral("a frame of %1 bytes, outside the allowed 1 to %2").arg(length).arg(m_max);
        m_buffer.clear();
        return std::nullopt;
    }
    // The header stays in the buffer and is read again on the next call.
    if (m_buffer.size() < kFrameHeaderBytes + qsizetype(length))
        return std::nullopt;
    QByteArray payload = m_buffer.mid(kFrameHeaderBytes, length);
    // Bytes of the following frame stay for the next call, so callers loop until none is returned.
    m_buffer.remove(0, kFrameHeaderBytes + length);
    return payload;
}

}  // namespace mirrow::host::xpc
