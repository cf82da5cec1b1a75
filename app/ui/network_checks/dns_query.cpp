#include "dns_speed_test_panel.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "async/async_result.h"
#include "core/deployment_settings.h"

namespace mirrow::app {
namespace {

// A plain answer to one A question is far smaller; anything bigger than a classic DNS datagram is cut.
constexpr qint64 kMaxDnsAnswerBytes = 512;
constexpr quint8 kQueryIdHigh = 0x19;
constexpr quint8 kQueryIdLow = 0x6B;
constexpr quint8 kAnswerBit = 0x80;

// The answer resumes the attempt from inside the socket's own signal, so the socket goes on the next turn.
struct DeleteSocketLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

}  // namespace

DnsResolverAddress configuredDnsResolver()
{
    const QString fallbackText = QString::fromLatin1(kDefaultDnsResolver);
    const QString configured =
        DeploymentSettings::text(QStringLiteral("diagnostics/dnsResolver"), fallbackText).trimmed();
    DnsResolverAddress resolver{QHostAddress(fallbackText), 53};
    QHostAddress address;
    if (address.setAddress(configured)) {
        resolver.address = address;
        return resolver;
    }
    // "address:port"; an IPv6 address with a port is written in brackets.
    const qsizetype colon = configured.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return resolver;
    QString host = configured.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool portOk = false;
    const uint port = configured.mid(colon + 1).toUInt(&portOk);
    if (!portOk || port == 0 || port > 65535 || !address.setAddress(host))
        return resolver;
    return {address, quint16(port)};
}

const QByteArray &dnsQueryPacket()
{
    static const QByteArray packet = [] {
        QByteArray bytes;
        bytes.append(char(kQueryIdHigh)).append(char(kQueryIdLow));
        bytes.append('\x01').append('\x00');  // a standard query, recursion desired
        bytes.append('\x00').append('\x01');  // one question
        bytes.append(6, '\x00');              // no answer, authority or additional records
        bytes.append('\x05').append("apple").append('\x03').append("com").append('\x00');
        bytes.append('\x00').append('\x01');  // type A
        bytes.append('\x00').append('\x01');  // class IN
        return bytes;
    }();
    return packet;
}

bool isDnsSpeedTestAnswer(const QByteArray &datagram)
{
    // A DNS header is 12 bytes.
    return datagram.size() >= 12 && quint8(datagram.at(0)) == kQueryIdHigh && quint8(datagram.at(1)) == kQueryIdLow &&
           (quint8(datagram.at(2)) & kAnswerBit) != 0;
}

QCoro::Task<std::optional<qint64>> timeDnsQuery(DnsResolverAddress resolver, std::chrono::milliseconds timeout)
{
    std::unique_ptr<QUdpSocket, DeleteSocketLater> socket(new QUdpSocket);
    QUdpSocket *raw = socket.get();
    const bool v6 = resolver.address.protocol() == QAbstractSocket::IPv6Protocol;
    if (!raw->bind(v6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4, 0))
        co_return std::nullopt;

    AsyncResult<std::optional<qint64>> outcome;
    // Shared with the socket's handler, which may still be called after an early return below.
    auto stopwatch = std::make_shared<QElapsedTimer>();
    // Connected, the socket takes datagrams of the resolver alone: the kernel drops every other sender's.
    QObject::connect(raw, &QUdpSocket::readyRead, raw, [raw, outcome, stopwatch]() mutable {
        while (raw->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = raw->receiveDatagram(kMaxDnsAnswerBytes);
            if (!datagram.isValid())
                return;
            if (isDnsSpeedTestAnswer(datagram.data())) {
                outcome.resolve(stopwatch->elapsed());
                return;
            }
        }
    });
    // A refusal (nothing listens at the resolver's port) is an unanswered attempt.
    QObject::connect(raw, &QAbstractSocket::errorOccurred, raw,
                     [outcome](QAbstractSocket::SocketError) mutable { outcome.resolve(std::nullopt); });
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, raw, [outcome]() mutable { outcome.resolve(std::nullopt); });

    raw->connectToHost(resolver.address, resolver.port);
    if (raw->state() != QAbstractSocket::ConnectedState)
        co_return std::nullopt;
    stopwatch->start();
    deadline.start(timeout);
    if (raw->write(dnsQueryPacket()) != dnsQueryPacket().size())
        co_return std::nullopt;
    const std::optional<qint64> elapsed = co_await outcome;
    deadline.stop();
    raw->disconnect();
    raw->close();
    co_return elapsed;
}

std::optional<DnsSpeedResults> summarizeDnsTimings(const QList<double> &timings)
{
    QList<double> answered;
    std::copy_if(timings.begin(), timings.end(), std::back_inserter(answered), [](double t) { return std::isfinite(t); });
    if (answered.isEmpty())
        return std::nullopt;
    DnsSpeedResults results;
    results.answered = int(answered.size());
    results.fastest = *std::min_element(answered.begin(), answered.end());
    results.slowest = *std::max_element(answered.begin(), answered.end());
    results.average = std::accumulate(answered.begin(), answered.end(), 0.0) / double(answered.size());
    return results;
}

}  // namespace mirrow::app
