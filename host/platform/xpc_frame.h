#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <optional>

namespace mirrow::host::xpc {

// Wire form of the connection to a privileged service: each message is one frame, a 4-byte big-endian
// payload length followed by that many bytes of a UTF-8 JSON object.
//   request: {"id": n, "method": "<selector>", "args": [...]}
//   reply:   {"id": n, "reply": [...]}
// A peer that sends a frame past the cap, or one that does not decode, is dropped.
inline constexpr qsizetype kFrameHeaderBytes = 4;
inline constexpr qsizetype kMaxFramePayloadBytes = 4 * 1024 * 1024;

struct XpcRequest {
    qint64 id = 0;
    QString method;
    QJsonArray args;
};

struct XpcReply {
    qint64 id = 0;
    QJsonArray reply;
};

QByteArray encodeFrame(const QByteArray &payload);
QByteArray encodeRequest(const XpcRequest &request);
QByteArray encodeReply(const XpcReply &reply);

// Decodes one payload; none when it is not the expected object.
std::optional<XpcRequest> decodeRequest(const QByteArray &payload);
std::optional<XpcReply> decodeReply(const QByteArray &payload);

// Cuts a byte stream into frame payloads. Once it has failed it stays failed and yields nothing more.
class FrameReader {
public:
    explicit FrameReader(qsizetype maxPayloadBytes = kMaxFramePayloadBytes) : m_max(maxPayloadBytes) {}

    void append(const QByteArray &bytes);
    // The next complete payload, or none when more bytes are needed or the stream has failed.
    std::optional<QByteArray> next();
    bool failed() const { return !m_error.isEmpty(); }
    // Bytes of a frame that has not arrived whole yet.
    bool hasPartialFrame() const { return !m_buffer.isEmpty(); }
    const QString &errorText() const { return m_error; }

private:
    QByteArray m_buffer;
    qsizetype m_max;
    QString m_error;
};

}  // namespace mirrow::host::xpc
