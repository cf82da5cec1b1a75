/*
 * Writes STUN Binding requests, reads the mapped address out of their responses, and splits server
 * entries into host and port. A response is checked from the outside in: type, length, cookie and
 * transaction id first, then its attributes one by one until a readable XOR-MAPPED-ADDRESS turns
 * up. The functions keep no state, so the caller holds the transaction id between request and
 * response.
 */
#include "stun_message.h"

#include <QtEndian>

namespace mirrow::app {
namespace {

constexpr quint16 kBindingRequest = 0x0001;
constexpr quint16 kBindingSuccess = 0x0101;
constexpr quint16 kXorMappedAddress = 0x0020;
constexpr int kAttributeHeaderBytes = 4;
constexpr int kIpv4ValueBytes = 8;
constexpr int kIpv6ValueBytes = 20;

// Does no bounds check: the caller must know that two bytes exist at the offset.
quint16 read16(const QByteArray &bytes, int offset)
{
    return qFromBigEndian<quint16>(reinterpret_cast<const uchar *>(bytes.constData()) + offset);
}

QByteArray cookieBytes()
{
    QByteArray cookie(4, '\0');
    qToBigEndian(kStunMagicCookie, reinterpret_cast<uchar *>(cookie.data()));
    return cookie;
}

// Needs a value of at least 8 bytes, which the caller checks; the longer IPv6 form is checked
// here.
std::optional<StunMappedAddress> readXorMapped(const QByteArray &value, const QByteArray &transactionId)
{
    const auto family = static_cast<uchar>(value.at(1));
    // The port is masked with the cookie's upper half, 0x2112: port 3478 (0x0D96) travels as
    // 0x2C84.
    const quint16 port = read16(value, 2) ^ static_cast<quint16>(kStunMagicCookie >> 16);
    // Sixteen bytes: IPv4 uses only the cookie part, IPv6 also the transaction id.
    const QByteArray mask = cookieBytes() + transactionId;
    if (family == 1) {
        quint32 raw = 0;
        for (int i = 0; i < 4; ++i)
            raw = (raw << 8) | static_cast<uchar>(value.at(4 + i) ^ mask.at(i));
        return StunMappedAddress{QHostAddress(raw), port};
    }
    if (family == 2 && value.size() >= kIpv6ValueBytes) {
        Q_IPV6ADDR raw;
        for (int i = 0; i < 16; ++i)
            raw[i] = static_cast<quint8>(value.at(4 + i) ^ mask.at(i));
        return StunMappedAddress{QHostAddress(raw), port};
    }
    return std::nullopt;
}

}  // namespace

QByteArray buildStunBindingRequest(const QByteArray &transactionId)
{
    QByteArray request(8, '\0');
    auto *bytes = reinterpret_cast<uchar *>(request.data());
    qToBigEndian(kBindingRequest, bytes);
    qToBigEndian(quint16(0), bytes + 2);
    qToBigEndian(kStunMagicCookie, bytes + 4);
    return request + transactionId.left(kStunTransactionIdBytes);
}

std::optional<StunMappedAddress> parseStunResponse(const QByteArray &datagram, const QByteArray &transactionId)
{
    if (datagram.size() < kStunHeaderBytes || transactionId.size() != kStunTransactionIdBytes)
        return std::nullopt;
    if (read16(datagram, 0) != kBindingSuccess)
        return std::nullopt;
    // The length field leaves out the header: one IPv4 attribute gives 12, so the message ends at
    // byte 32. Bytes after that are ignored.
    const int end = read16(datagram, 2) + kStunHeaderBytes;
    if (end > datagram.size())
        return std::nullopt;
    if (datagram.mid(4, 4) != cookieBytes() || datagram.mid(8, kStunTransactionIdBytes) != transactionId)
        return std::nullopt;

    int offset = kStunHeaderBytes;
    while (end - offset >= kAttributeHeaderBytes) {
        const quint16 type = read16(datagram, offset);
        const int length = read16(datagram, offset + 2);
        const int valueStart = offset + kAttributeHeaderBytes;
        // An attribute that claims more than the message holds ends the walk, so the value is
        // never read past the end.
        if (valueStart + length > end)
            break;
        if (type == kXorMappedAddress && length >= kIpv4ValueBytes) {
            if (auto mapped = readXorMapped(datagram.mid(valueStart, length), transactionId))
                return mapped;
        }
        // Values are padded to four bytes, so a length of 5 advances by 8. The offset grows by at
        // least the attribute header, which guarantees that the loop ends.
        offset = valueStart + ((length + 3) / 4) * 4;
    }
    return std::nullopt;
}

StunServer parseHostPort(const QString &text)
{
    StunServer server;
    // The last colon separates the port, so the colons inside "[v6]:3479" stay with the host.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    QString host = text;
    if (colon >= 0) {
        host = text.left(colon);
        bool ok = false;
        const int port = text.mid(colon + 1).toInt(&ok);
        // A port that is no number or out of range leaves the default in place, though its text is
        // still cut off: "host:0" becomes "host" with 3478.
        if (ok && port > 0 && port <= 65535)
            server.port = static_cast<quint16>(port);
    }
    if (host.startsWith(QLatin1Char('[')))
        host.remove(0, 1);
    if (host.endsWith(QLatin1Char(']')))
        host.chop(1);
    server.host = host;
    return server;
}

}  // namespace mirrow::app
