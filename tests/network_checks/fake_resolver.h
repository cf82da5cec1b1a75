#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <chrono>

#include "ui/network_checks/dns_speed_test_panel.h"

namespace mirrow::test {

// How a fake resolver treats the queries it gets.
enum class ResolverBehaviour {
    Answer,       // the query back with the answer bit set, after `delay`
    Silent,       // nothing
    WrongId,      // an answer to another query id
    EchoQuery,    // the query back unchanged: the right id, but not an answer
    OtherSender,  // a correct answer, but from another socket than the one asked
};

// A DNS resolver on 127.0.0.1 at a free port, on the test's event loop. It keeps every datagram it got;
// `answerFirst` limits how many queries get the behaviour (later ones are ignored).
class FakeResolver {
public:
    explicit FakeResolver(ResolverBehaviour behaviour, std::chrono::milliseconds delay = std::chrono::milliseconds(0))
        : m_behaviour(behaviour), m_delay(delay)
    {
        m_socket.bind(QHostAddress::LocalHost, 0);
        m_stranger.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] { receive(); });
    }

    app::DnsResolverAddress address() const { return {QHostAddress(QHostAddress::LocalHost), m_socket.localPort()}; }
    QString settingText() const { return QStringLiteral("127.0.0.1:%1").arg(m_socket.localPort()); }

    const QList<QByteArray> &received() const { return m_received; }
    int answerFirst = 1 << 30;

private:
    void receive()
    {
        while (m_socket.hasPendingDatagrams()) {
            const QNetworkDatagram query = m_socket.receiveDatagram(4096);
            m_received.append(query.data());
            if (m_received.size() > answerFirst)
                continue;
            QByteArray reply = query.data();
            if (reply.size() < 3)
                continue;
            switch (m_behaviour) {
            case ResolverBehaviour::Silent:
                continue;
            case ResolverBehaviour::WrongId:
                reply[0] = '\x12';
                reply[1] = '\x34';
                reply[2] = char(quint8(reply[2]) | 0x80);
                break;
            case ResolverBehaviour::EchoQuery:
                break;
            case ResolverBehaviour::Answer:
            case ResolverBehaviour::OtherSender:
                reply[2] = char(quint8(reply[2]) | 0x80);
                break;
            }
            QUdpSocket *from = m_behaviour == ResolverBehaviour::OtherSender ? &m_stranger : &m_socket;
            const QHostAddress to = query.senderAddress();
            const quint16 port = quint16(query.senderPort());
            QTimer::singleShot(m_delay, from, [from, reply, to, port] { from->writeDatagram(reply, to, port); });
        }
    }

    ResolverBehaviour m_behaviour;
    std::chrono::milliseconds m_delay;
    QUdpSocket m_socket;
    QUdpSocket m_stranger;
    QList<QByteArray> m_received;
};

}  // namespace mirrow::test
