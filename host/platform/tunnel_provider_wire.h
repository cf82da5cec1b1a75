#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <optional>

// How the host reaches the packet-tunnel extension.
//
// Transport: a Unix-domain stream socket at the path that the bundle's
// Contents/PlugIns/PacketTunnel.appex descriptor names. The host opens one connection per configuration and,
// before it sends anything, checks that the peer runs as the same user (the options carry the session token).
//
// Framing: every frame is a 4-byte unsigned big-endian length N, 1 <= N <= kMaxFrameBytes, followed by N
// bytes of UTF-8 JSON that hold one object. A length outside that range, or a body that is not a JSON object,
// ends the connection.
//
// Frames from the host:
//   {"type":"hello","configuration":ID}        first frame; ID is the identifier of the configuration served
//   {"type":"start","seq":N,"options":{...}}    start the tunnel; every option value is a string
//   {"type":"stop"}                             stop the tunnel; not answered
//   {"type":"message","seq":N,"data":B64}       one provider message, its bytes in base64
// Frames from the extension:
//   {"type":"status","status":S}                the tunnel's status, 0 to 5 (VpnStatus); sent in answer to
//                                               "hello" and again at every change
//   {"type":"reply","seq":N}                    a start accepted, or a message answered without data
//   {"type":"reply","seq":N,"error":{"domain":D,"code":C,"description":T}}
//                                               a start refused with that error
//   {"type":"reply","seq":N,"data":B64}         a message's answer; "" is an answer of zero bytes
// N is a positive integer the host picks per request; each request gets at most one reply.
namespace mirrow::host::tunnelwire {

inline constexpr quint32 kMaxFrameBytes = 4u * 1024u * 1024u;

QByteArray encodeFrame(const QJsonObject &object);

// Collects bytes from a stream and cuts them into frames.
class FrameReader {
public:
    void append(const QByteArray &bytes) { m_buffer.append(bytes); }
    // The next whole frame, or none while more bytes are needed or once the stream has failed.
    std::optional<QJsonObject> next();
    // The stream broke the framing; the connection should end.
    bool failed() const { return m_failed; }

private:
    QByteArray m_buffer;
    bool m_failed = false;
};

}  // namespace mirrow::host::tunnelwire
