/*
 * Converts between JSON objects and length-prefixed frames. One append() may complete several
 * frames, so a reader calls next() until it returns none, then asks failed() whether to wait for
 * more or give up.
 */
#include "tunnel_provider_wire.h"

#include <QJsonDocument>
#include <QtEndian>

namespace mirrow::host::tunnelwire {

QByteArray encodeFrame(const QJsonObject &object) {
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QByteArray frame(4, '\0');
    // For {"type":"stop"} the body is 15 bytes, so the prefix is 00 00 00 0F and the frame 19
    // bytes.
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    frame.append(body);
    return frame;
}

std::optional<QJsonObject> FrameReader::next() {
    if (m_failed || m_buffer.size() < 4) return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    // Checked before the body has arrived, so a bad length fails at once instead of letting the
    // buffer grow towards it.
    if (length == 0 || length > kMaxFrameBytes) {
        m_failed = true;
        m_buffer.clear();
        return std::nullopt;
    }
    if (quint32(m_buffer.size() - 4) < length) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(m_buffer.mid(4, qsizetype(length)), &error);
    m_buffer.remove(0, qsizetype(length) + 4);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        m_failed = true;
        m_buffer.clear();
        return std::nullopt;
    }
    return document.object();
}

}  // namespace mirrow::host::tunnelwire
