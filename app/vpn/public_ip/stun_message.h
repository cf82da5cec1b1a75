#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <optional>

namespace mirrow::app {

// The STUN Binding exchange (RFC 5389) as far as a client that only wants its public address needs it.
constexpr quint32 kStunMagicCookie = 0x2112A442;
constexpr int kStunHeaderBytes = 20;
constexpr int kStunTransactionIdBytes = 12;
constexpr quint16 kStunDefaultPort = 3478;

struct StunMappedAddress {
    QHostAddress address;
    quint16 port = 0;
};

// The 20-byte Binding request carrying `transactionId` (12 bytes).
QByteArray buildStunBindingRequest(const QByteArray &transactionId);

// The XOR-MAPPED-ADDRESS of a Binding success response to the request with `transactionId`; none for
// anything else (another transaction, a truncated message, only MAPPED-ADDRESS, an unknown family).
std::optional<StunMappedAddress> parseStunResponse(const QByteArray &datagram, const QByteArray &transactionId);

// A STUN server entry as the configuration writes it: "host", "host:port" or "[v6]:port".
struct StunServer {
    QString host;
    quint16 port = kStunDefaultPort;
    bool operator==(const StunServer &) const = default;
};
StunServer parseHostPort(const QString &text);

}  // namespace mirrow::app
