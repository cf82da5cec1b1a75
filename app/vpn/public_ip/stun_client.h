#pragma once

#include <QHostAddress>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "stun_message.h"

namespace mirrow::app {

// The public address a STUN server saw, and how long it took to answer.
struct StunResult {
    QHostAddress address;
    quint16 port = 0;
    std::chrono::milliseconds roundTrip{0};
    QString text() const { return address.toString(); }
};

// Asks one STUN server for this machine's public address with a Binding request over UDP: at most two
// attempts, the second after a short back-off and with a doubled time-out. Only a datagram from the
// server's own address and port that answers this attempt's transaction counts. One client serves one
// query; it runs on the thread that owns it.
class StunClient {
public:
    // A number in [0, bound); the default draws from the system's generator.
    using RandomSource = std::function<quint32(quint32 bound)>;

    static constexpr std::chrono::milliseconds kBaseTimeout{700};
    static constexpr std::chrono::milliseconds kMaxTimeout{5000};
    static constexpr std::chrono::milliseconds kResolveLimit{5000};
    static constexpr int kAttempts = 2;

    StunClient(QString host, quint16 port, RandomSource random = {});

    // None when the host does not resolve or no attempt got an answer.
    QCoro::Task<std::optional<StunResult>> query();

    // Time-out of attempt n: min(base x 2^n, 5 s) plus up to 149 ms of jitter.
    std::chrono::milliseconds stunTimeout(int attempt) const;
    // Pause after failed attempt n: 200 ms x 2^n plus up to 199 ms of jitter.
    std::chrono::milliseconds stunBackoff(int attempt) const;

    void setBaseTimeout(std::chrono::milliseconds timeout) { m_baseTimeout = timeout; }

private:
    QCoro::Task<std::optional<QHostAddress>> resolve() const;
    QCoro::Task<std::optional<StunResult>> attempt(QHostAddress server, int n);

    QString m_host;
    quint16 m_port;
    RandomSource m_random;
    std::chrono::milliseconds m_baseTimeout = kBaseTimeout;
};

}  // namespace mirrow::app
