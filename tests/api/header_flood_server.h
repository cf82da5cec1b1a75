#pragma once

#include <QString>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mirrow::test {

// A server on 127.0.0.1 that answers every connection with a status line and then header lines without
// end, as fast as the client takes them, so that the reply never gets past its headers.
class HeaderFloodServer {
public:
    HeaderFloodServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) == 0 && ::listen(m_listener, 8) == 0 &&
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~HeaderFloodServer()
    {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    int port() const { return m_port; }

private:
    void serve()
    {
        std::vector<std::thread> workers;
        std::vector<int> peers;
        while (!m_stop) {
            const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                break;
            peers.push_back(peer);
            workers.emplace_back([this, peer] {
                char request[4096];
                (void)::recv(peer, request, sizeof request, 0);
                const std::string status = "HTTP/1.1 200 OK\r\n";
                const std::string line = "X-Filler: " + std::string(54, 'f') + "\r\n";
                bool sending = ::send(peer, status.data(), status.size(), MSG_NOSIGNAL) > 0;
                while (sending && !m_stop)
                    sending = ::send(peer, line.data(), line.size(), MSG_NOSIGNAL) > 0;
            });
        }
        // A worker blocked in send ends once its connection is shut down; every worker has ended before the
        // server goes, so none is left reading it.
        for (int peer : peers)
            ::shutdown(peer, SHUT_RDWR);
        for (std::thread &worker : workers)
            worker.join();
        for (int peer : peers)
            ::close(peer);
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace mirrow::test
