#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/run_task.h"

namespace mirrow::test {

// A port of 127.0.0.1 where nothing listens (it was free a moment ago).
inline quint16 freeLocalPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A listener on 127.0.0.1 that never accepts and whose backlog is full: the kernel drops further
// connection requests, so a connect hangs until the client gives up (as a stalled local proxy would).
class FullBacklogListener {
public:
    FullBacklogListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_fd, 0) != 0)
            return;
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        // A backlog of 0 holds one finished connection; it and a second request fill it.
        for (int i = 0; i < 2; ++i) {
            auto filler = std::make_unique<QTcpSocket>();
            filler->connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
            m_fillers.push_back(std::move(filler));
        }
        m_ready = spinUntil([&] { return m_fillers.front()->state() == QAbstractSocket::ConnectedState; });
        // The second request's first handshake step has had time to reach the full queue.
        spinUntil([] { return false; }, std::chrono::milliseconds(50));
    }
    ~FullBacklogListener()
    {
        m_fillers.clear();
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool ready() const { return m_ready && m_port != 0; }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    bool m_ready = false;
    std::vector<std::unique_ptr<QTcpSocket>> m_fillers;
};

}  // namespace mirrow::test
