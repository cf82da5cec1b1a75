#include "platform/interface_changes.h"

#include <QSocketNotifier>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace mirrow::host {
namespace {

// The kernel sends one notice per datagram, well under a page; a larger one is cut and read as nothing.
constexpr std::size_t kNoticeMaxBytes = 8192;
// A burst (an interface with many addresses coming up) is read in one go, but never without end while the
// UI thread waits: what is left is read on the next turn of the event loop.
constexpr int kNoticesPerRead = 64;

bool isInterfaceNotice(std::uint16_t type)
{
    return type == RTM_NEWLINK || type == RTM_DELLINK || type == RTM_NEWADDR || type == RTM_DELADDR;
}

}  // namespace

bool tellsOfInterfaceChange(QByteArrayView datagram)
{
    const char *at = datagram.data();
    std::size_t left = static_cast<std::size_t>(datagram.size());
    bool told = false;
    while (left >= sizeof(nlmsghdr)) {
        nlmsghdr header;
        std::memcpy(&header, at, sizeof(header));
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > left)
            return false;
        told = told || isInterfaceNotice(header.nlmsg_type);
        const std::size_t step = NLMSG_ALIGN(header.nlmsg_len);
        if (step >= left)
            break;
        at += step;
        left -= step;
    }
    return told;
}

InterfaceChanges::InterfaceChanges(QObject *parent) : QObject(parent)
{
    const int socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (socket < 0)
        return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(socket);
        return;
    }
    m_socket = socket;
    m_notifier = new QSocketNotifier(m_socket, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InterfaceChanges::readNotices);
}

InterfaceChanges::~InterfaceChanges()
{
    delete m_notifier;
    if (m_socket >= 0)
        ::close(m_socket);
}

void InterfaceChanges::readNotices()
{
    std::array<char, kNoticeMaxBytes> buffer;
    bool told = false;
    for (int read = 0; read < kNoticesPerRead; ++read) {
        sockaddr_nl sender{};
        socklen_t senderSize = sizeof(sender);
        const ssize_t got = ::recvfrom(m_socket, buffer.data(), buffer.size(), MSG_TRUNC,
                                       reinterpret_cast<sockaddr *>(&sender), &senderSize);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // ENOBUFS: notices were lost while the program was busy; something changed all the same.
            told = told || errno == ENOBUFS;
            break;
        }
        // Only the kernel (port 0) speaks for the interfaces; a cut datagram (MSG_TRUNC gives its whole size)
        // is not read.
        if (senderSize != sizeof(sender) || sender.nl_family != AF_NETLINK || sender.nl_pid != 0)
            continue;
        if (static_cast<std::size_t>(got) > buffer.size())
            continue;
        told = told || tellsOfInterfaceChange(QByteArrayView(buffer.data(), got));
    }
    if (told)
        emit changed();
}

}  // namespace mirrow::host
