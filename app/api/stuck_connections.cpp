#include "stuck_connections.h"

#include <QHash>
#include <QThread>
#include <arpa/inet.h>
#include <dirent.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstddef>
#include <optional>

namespace mirrow::app {
namespace {

// The inflow of a connection is looked at this many times, this far apart. One the client cannot stop
// reading has bytes waiting at every look and more arriving all the while; a client that keeps up with its
// connection empties it now and then, and an idle one receives nothing.
constexpr int kLooks = 10;
constexpr unsigned long kLookMicroseconds = 10'000;

// Whether bytes are waiting to be read on the socket now.
bool bytesWaiting(int fd)
{
    int waiting = 0;
    return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
}

// What the connection has received so far; none for a socket that is not TCP.
std::optional<quint64> receivedBytes(int fd)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return std::nullopt;
    return info.tcpi_bytes_received;
}

struct SocketPeer {
    QByteArray address;  // as text
    int port = 0;
};

// The peer of a connected socket; none for anything else.
std::optional<SocketPeer> peerOf(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
        return std::nullopt;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
        return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    int peerPort = 0;
    if (peer.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&peer);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        peerPort = ntohs(v4->sin_port);
    } else if (peer.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&peer);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        peerPort = ntohs(v6->sin6_port);
    } else {
        return std::nullopt;
    }
    return SocketPeer{QByteArray(text), peerPort};
}

bool isPeer(const SocketPeer &peer, const QByteArray &host, int port)
{
    if (peer.port != port)
        return false;
    unsigned char probe[sizeof(in6_addr)];
    const bool literal = ::inet_pton(AF_INET, host.constData(), probe) == 1 || ::inet_pton(AF_INET6, host.constData(), probe) == 1;
    return !literal || host == peer.address;
}

}  // namespace

int endStuckHeaderReads(const QString &host, int port) { return endStuckHeaderReads(QList<StuckPeer>{{host, port}}); }

int endStuckHeaderReads(const QList<StuckPeer> &peers)
{
    struct Peer {
        QByteArray address;
        int port;
    };
    QList<Peer> wanted;
    for (const StuckPeer &peer : peers)
        wanted.append({peer.host.startsWith(QLatin1Char('[')) ? peer.host.mid(1, peer.host.size() - 2).toLatin1()
                                                              : peer.host.toLatin1(),
                       peer.port});
    const auto connectedToOne = [&wanted](int fd) {
        const std::optional<SocketPeer> peer = peerOf(fd);
        return peer && std::any_of(wanted.cbegin(), wanted.cend(),
                                   [&peer](const Peer &one) { return isPeer(*peer, one.address, one.port); });
    };
    QHash<int, quint64> before;
    if (DIR *descriptors = ::opendir("/proc/self/fd")) {
        while (const dirent *entry = ::readdir(descriptors)) {
            bool ok = false;
            const int fd = QByteArray(entry->d_name).toInt(&ok);
            // Only a connection with bytes waiting now can have them at every look; a silent one is passed
            // over before its peer is even asked, so many silent peers cost no looks.
            if (!ok || fd == ::dirfd(descriptors) || !bytesWaiting(fd) || !connectedToOne(fd))
                continue;
            if (const std::optional<quint64> received = receivedBytes(fd))
                before.insert(fd, *received);
        }
        ::closedir(descriptors);
    }
    QHash<int, int> waitingLooks;
    for (int look = 0; look < kLooks && !before.isEmpty(); ++look) {
        if (look > 0)
            QThread::usleep(kLookMicroseconds);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (bytesWaiting(it.key()))
                ++waitingLooks[it.key()];
    }
    int ended = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const std::optional<quint64> received = receivedBytes(it.key());
        if (waitingLooks.value(it.key()) < kLooks || !received || *received <= it.value() ||
            !connectedToOne(it.key()))
            continue;
        // Shut down, not closed: the descriptor stays the client's, so no other file can take its number.
        if (::shutdown(it.key(), SHUT_RDWR) == 0)
            ++ended;
    }
    return ended;
}

}  // namespace mirrow::app
