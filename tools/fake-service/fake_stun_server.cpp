/*
 * Answers STUN Binding requests on loopback UDP in a way the caller picks. start() opens two
 * sockets and a thread that runs serve(); for each request, serve() copies the chosen answer and
 * address under the mutex, builds the reply with successResponse() and sends it. The second socket
 * is only a sender, for replies that must come from another port. stop() ends the thread before it
 * closes the sockets that thread uses.
 */
#include "fake_stun_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace mirrow::fake {
namespace {

constexpr uint32_t kCookie = 0x2112A442;
constexpr int kPollMs = 50;

// Port 0 lets the system pick a free port, which start() then reads back with getsockname.
int bindLoopbackUdp(int port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Writes network byte order by shifting, whatever the host's own order: 0x2112 goes out as 0x21,
// 0x12.
void put16(std::vector<uint8_t> &out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void put32(std::vector<uint8_t> &out, uint32_t value)
{
    put16(out, static_cast<uint16_t>(value >> 16));
    put16(out, static_cast<uint16_t>(value));
}

// A Binding success response with one address attribute (XOR-MAPPED 0x0020 or MAPPED 0x0001).
std::vector<uint8_t> successResponse(const uint8_t *transactionId, bool xorMapped, uint32_t address, uint16_t port)
{
    std::vector<uint8_t> out;
    put16(out, 0x0101);
    // The length leaves out the 20-byte header: 4 bytes of attribute header plus 8 of value (a
    // zero byte, the IPv4 family, port, address).
    put16(out, 12);
    put32(out, kCookie);
    out.insert(out.end(), transactionId, transactionId + 12);
    put16(out, xorMapped ? 0x0020 : 0x0001);
    put16(out, 8);
    out.push_back(0);
    out.push_back(1);
    // The port is XORed with the cookie's upper half: 40000 is 0x9C40, and 0x9C40 ^ 0x2112 gives
    // 0xBD52.
    put16(out, xorMapped ? static_cast<uint16_t>(port ^ (kCookie >> 16)) : port);
    put32(out, xorMapped ? address ^ kCookie : address);
    return out;
}

}  // namespace

FakeStunServer::FakeStunServer() = default;

FakeStunServer::~FakeStunServer() { stop(); }

int FakeStunServer::start()
{
    m_socket = bindLoopbackUdp(0);
    m_foreignSocket = bindLoopbackUdp(0);
    if (m_socket < 0 || m_foreignSocket < 0)
        return -1;
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&bound), &length);
    m_port = ntohs(bound.sin_port);
    m_stopping = false;
    // A running server needs stop() before another start(), since assigning to a joinable
    // std::thread terminates the program.
    m_thread = std::thread([this] { serve(); });
    return m_port;
}

void FakeStunServer::stop()
{
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    for (int *fd : {&m_socket, &m_foreignSocket}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void FakeStunServer::setAnswer(StunAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_answer = answer;
}

void FakeStunServer::setMappedAddress(const std::string &address, int port)
{
    std::lock_guard lock(m_mutex);
    m_mappedAddress = address;
    m_mappedPort = port;
}

void FakeStunServer::serve()
{
    while (!m_stopping) {
        pollfd waiting{m_socket, POLLIN, 0};
        // The time-out brings the loop back to m_stopping, so stop() waits about 50 ms at most on
        // an idle socket.
        if (::poll(&waiting, 1, kPollMs) <= 0)
            continue;
        uint8_t request[1500];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t size =
            ::recvfrom(m_socket, request, sizeof request, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
        // Drops anything shorter than a STUN header or not a Binding request (type 0x0001),
        // uncounted.
        if (size < 20 || request[0] != 0x00 || request[1] != 0x01)
            continue;
        // Counted before the answer is chosen, so requests met with silence count too.
        ++m_requests;
        StunAnswer answer;
        in_addr mapped{};
        uint16_t mappedPort;
        {
            std::lock_guard lock(m_mutex);
            answer = m_answer;
            ::inet_pton(AF_INET, m_mappedAddress.c_str(), &mapped);
            mappedPort = static_cast<uint16_t>(m_mappedPort);
        }
        if (answer == StunAnswer::Silent)
            continue;
        uint8_t transactionId[12];
        std::memcpy(transactionId, request + 8, 12);
        // Flipping every bit of one byte guarantees an id that differs from the client's.
        if (answer == StunAnswer::WrongTransaction)
            transactionId[0] ^= 0xFF;
        // inet_pton leaves network order, while successResponse() expects host order.
        const auto reply = successResponse(transactionId, answer != StunAnswer::MappedOnly, ntohl(mapped.s_addr),
                                           mappedPort);
        const int via = answer == StunAnswer::ForeignSource ? m_foreignSocket : m_socket;
        ::sendto(via, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), fromLength);
    }
}

}  // namespace mirrow::fake
