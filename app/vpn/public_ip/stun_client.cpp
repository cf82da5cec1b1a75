/*
 * Finds this machine's public address by sending a STUN Binding request over UDP and reading the
 * reply. A query first turns the host into one address, then runs its attempts one after another
 * with a jittered pause between them. Every attempt has its own socket, transaction id and timer,
 * and the first valid answer or the time-out resolves the shared result that the attempt awaits.
 * Failures come back as an empty optional.
 */
#include "stun_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <memory>

#include <qcoro/qcorotimer.h>

#include "async/async_result.h"
#include "async/timeout.h"
#include "core/logs/caught.h"

namespace mirrow::app {
namespace {

// A Binding response with one XOR-MAPPED-ADDRESS fits easily; anything bigger is not an answer we read.
constexpr qint64 kMaxDatagramBytes = 1500;

// The answer resumes the query from inside the socket's own signal, so the socket goes on the next turn.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

}  // namespace

StunClient::StunClient(QString host, quint16 port, RandomSource random)
    : m_host(std::move(host)), m_port(port), m_random(std::move(random))
{
    // A source passed by the caller replaces this one for transaction ids as well as for jitter,
    // so fixed numbers make both repeatable.
    if (!m_random)
        m_random = [](quint32 bound) { return QRandomGenerator::system()->bounded(bound); };
}

std::chrono::milliseconds StunClient::stunTimeout(int attempt) const
{
    // The cap applies before the jitter. With the default base, attempt 0 waits 700 to 849 ms and
    // attempt 1 waits 1400 to 1549 ms.
    const auto grown = std::min(m_baseTimeout * (1 << attempt), kMaxTimeout);
    return grown + std::chrono::milliseconds(m_random(150));
}

std::chrono::milliseconds StunClient::stunBackoff(int attempt) const
{
    return std::chrono::milliseconds(200) * (1 << attempt) + std::chrono::milliseconds(m_random(200));
}

QCoro::Task<std::optional<QHostAddress>> StunClient::resolve() const
{
    QHostAddress literal;
    // An address literal needs no DNS lookup and so skips the resolve limit.
    if (literal.setAddress(m_host))
        co_return literal;
    AsyncResult<QHostInfo> looked;
    // The callback holds its own handle to the shared result and not the client, so a lookup that
    // ends after the time-out touches nothing of this object.
    QHostInfo::lookupHost(m_host, qApp, [looked](const QHostInfo &info) mutable { looked.resolve(info); });
    auto wait = [](AsyncResult<QHostInfo> result) -> QCoro::Task<QHostInfo> { co_return co_await result; };
    QHostInfo info;
    try {
        info = co_await withTimeout(wait(looked), kResolveLimit);
    } catch (...) {
        logCaught(QStringLiteral("Resolving the STUN server"));
        co_return std::nullopt;
    }
    const QList<QHostAddress> addresses = info.addresses();
    if (addresses.isEmpty())
        co_return std::nullopt;
    // IPv4 wins wherever it stands in the list; a host with only IPv6 addresses gives its first
    // one.
    const auto v4 = std::find_if(addresses.begin(), addresses.end(),
                                 [](const QHostAddress &a) { return a.protocol() == QAbstractSocket::IPv4Protocol; });
    co_return v4 != addresses.end() ? *v4 : addresses.first();
}

QCoro::Task<std::optional<StunResult>> StunClient::query()
{
    const std::optional<QHostAddress> server = co_await resolve();
    if (!server)
        co_return std::nullopt;
    for (int n = 0; n < kAttempts; ++n) {
        if (auto result = co_await attempt(*server, n))
            co_return result;
        // No pause follows the last attempt, since nothing would come after it.
        if (n + 1 < kAttempts)
            co_await QCoro::sleepFor(stunBackoff(n));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<StunResult>> StunClient::attempt(QHostAddress server, int n)
{
    // A new socket and id per attempt mean that a late reply to the first request cannot pass for
    // an answer to the second.
    std::unique_ptr<QUdpSocket, DeleteLater> socket(new QUdpSocket);
    const bool v6 = server.protocol() == QAbstractSocket::IPv6Protocol;
    if (!socket->bind(v6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4, 0))
        co_return std::nullopt;

    QByteArray transactionId(kStunTransactionIdBytes, '\0');
    for (char &byte : transactionId)
        byte = static_cast<char>(m_random(256));

    AsyncResult<std::optional<StunResult>> outcome;
    QElapsedTimer stopwatch;
    QUdpSocket *raw = socket.get();
    const quint16 serverPort = m_port;
    QObject::connect(raw, &QUdpSocket::readyRead, raw, [=, &stopwatch]() mutable {
        // All waiting datagrams are drained, because readyRead is not emitted again while one is
        // left unread. Those that do not match are dropped and the wait goes on.
        while (raw->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = raw->receiveDatagram(kMaxDatagramBytes);
            // Only the server we asked may answer; its address may come back in its v4-mapped form.
            bool sameAddress = datagram.senderAddress().isEqual(server, QHostAddress::TolerantConversion);
            if (!sameAddress || datagram.senderPort() != serverPort)
                continue;
            if (auto mapped = parseStunResponse(datagram.data(), transactionId)) {
                outcome.resolve(StunResult{mapped->address, mapped->port,
                                           std::chrono::milliseconds(stopwatch.elapsed())});
                return;
            }
        }
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, raw, [outcome]() mutable { outcome.resolve(std::nullopt); });

    // Started before the send, so the round trip includes handing the request to the system.
    stopwatch.start();
    if (socket->writeDatagram(buildStunBindingRequest(transactionId), server, serverPort) < 0)
        co_return std::nullopt;
    timer.start(stunTimeout(n));
    std::optional<StunResult> result = co_await outcome;
    timer.stop();
    // The socket lives on until the event loop deletes it, while the handler's stopwatch reference
    // dies with this coroutine; disconnecting keeps the handler from running after that.
    socket->disconnect();
    socket->close();
    co_return result;
}

}  // namespace mirrow::app
