/*
 * Runs a small TCP server whose handler decides how each request ends: answered, stalled, flooded
 * or closed. start() launches one accepting thread, which gives each connection its own thread in
 * serve(). The open descriptors and connection threads are shared under m_mutex, and the atomic
 * m_stopping ends the loops, which wait at most 50 ms per poll. stop() joins the accepting thread
 * first and the connection threads after it, so no connection can be added while it clears up.
 */
#include "zpq_server.h"

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "fake_json.h"

namespace mirrow::fake {
namespace {

// Bounds only the wait for a complete request, not the handler or what follows it.
constexpr auto kReadLimit = std::chrono::seconds(20);

// send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the process.
bool sendAll(int fd, const std::string &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

}  // namespace

ZpqServer::ZpqServer(Handler handler) : m_handler(std::move(handler)) {}

ZpqServer::~ZpqServer() { stop(); }

// The first byte stays as it is; each later one is XOR-ed with the length and the plain byte
// before it. "abc" has key 3 and becomes 61 00 02 in hex: 62^03^61 = 00 and 63^03^62 = 02. The
// reader needs the total length for the key, so it can decode only once the reply has ended.
std::string ZpqServer::scrambleReply(const std::string &plain)
{
    std::string out = plain;
    const auto key = static_cast<unsigned char>(plain.size() & 0xFF);
    for (size_t i = 1; i < plain.size(); ++i)
        out[i] = char(static_cast<unsigned char>(plain[i]) ^ key ^ static_cast<unsigned char>(plain[i - 1]));
    return out;
}

// The key comes from the length of the whole request, so a part of it decodes with the wrong key
// unless both lengths agree in their low byte.
std::string ZpqServer::descrambleRequest(const std::string &scrambled)
{
    std::string out = scrambled;
    const auto key = static_cast<unsigned char>(scrambled.size() & 0xFF);
    for (char &c : out)
        c = char(static_cast<unsigned char>(c) ^ key);
    return out;
}

int ZpqServer::start(int port)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listenFd < 0)
        return -1;
    // Lets a new server bind a port whose earlier connections are still in TIME_WAIT.
    int yes = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Loopback only: nothing outside this machine may reach the fake.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_listenFd, 64) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return -1;
    }
    // With port 0 the system picks the port, so the real number has to be read back.
    socklen_t length = sizeof address;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Cleared before the thread starts, as an earlier stop() leaves it set and acceptLoop() would
    // return at once.
    m_stopping = false;
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return m_port;
}

void ZpqServer::stop()
{
    // Makes a repeated call harmless, such as the destructor's after an explicit stop().
    if (m_listenFd < 0)
        return;
    m_stopping = true;
    ::shutdown(m_listenFd, SHUT_RDWR);
    // The listening descriptor is closed only after this join, so acceptLoop() never polls a
    // number that has been closed or reused.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    ::close(m_listenFd);
    m_listenFd = -1;
    std::vector<std::thread> threads;
    {
        // The threads are moved out under the lock but joined without it: serve() takes the same
        // mutex on its way out, and joining while holding it would deadlock. The shutdown wakes
        // threads blocked in a send.
        std::lock_guard lock(m_mutex);
        for (int fd : m_openFds)
            ::shutdown(fd, SHUT_RDWR);
        threads.swap(m_connectionThreads);
    }
    for (auto &thread : threads)
        thread.join();
}

void ZpqServer::acceptLoop()
{
    while (!m_stopping) {
        pollfd listening{m_listenFd, POLLIN, 0};
        if (::poll(&listening, 1, 50) <= 0)
            continue;
        const int fd = ::accept(m_listenFd, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            ::close(fd);
            break;
        }
        // Listed before its thread starts, so the removal at the end of serve() finds it.
        m_openFds.push_back(fd);
        m_connectionThreads.emplace_back([this, fd] { serve(fd); });
    }
}

// Takes m_mutex itself, so the caller must not hold it.
void ZpqServer::trackConnection(int fd, bool add)
{
    std::lock_guard lock(m_mutex);
    if (add)
        m_openFds.push_back(fd);
    else
        m_openFds.erase(std::remove(m_openFds.begin(), m_openFds.end(), fd), m_openFds.end());
}

void ZpqServer::flood(int fd)
{
    ++m_openFloods;
    const std::string piece(64 * 1024, '\x5a');
    while (!m_stopping) {
        // A client that does not read fills the socket buffer; the poll then times out and the
        // loop gets to look at m_stopping again.
        pollfd connection{fd, POLLOUT, 0};
        if (::poll(&connection, 1, 50) <= 0)
            continue;
        if (connection.revents & (POLLERR | POLLHUP))
            break;
        // Writable does not mean there is room for all 64 KiB. Without blocking, the call takes
        // what fits, and only that is counted.
        const ssize_t n = ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            break;
        m_floodedBytes += size_t(n);
    }
    --m_openFloods;
}

void ZpqServer::serve(int fd)
{
    // Read until the bytes so far decode to one JSON object: the request has no length prefix.
    std::string received;
    std::string plain;
    bool complete = false;
    const auto deadline = std::chrono::steady_clock::now() + kReadLimit;
    while (!m_stopping && !complete && std::chrono::steady_clock::now() < deadline) {
        pollfd connection{fd, POLLIN, 0};
        if (::poll(&connection, 1, 50) <= 0)
            continue;
        char buffer[16384];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A client that closes or fails before its request is complete never reaches the handler.
        if (n <= 0)
            break;
        received.append(buffer, size_t(n));
        // All bytes are decoded again after each read because the key changes with the length. A
        // 300-byte request arriving as 100 and 200 bytes is tried with key 100, then with 300 AND
        // 255 = 44.
        plain = descrambleRequest(received);
        auto parsed = parseJson(plain);
        complete = parsed && parsed->isObject();
    }

    if (complete) {
        // Runs on this connection's thread, so the handler may be called for several connections
        // at once.
        const ZpqAnswer answer = m_handler(plain);
        // CloseWithoutAnswer matches none of the branches and goes straight to the close below.
        if (answer.behaviour == ZpqBehaviour::Answer || answer.behaviour == ZpqBehaviour::AnswerWithoutClosing)
            sendAll(fd, scrambleReply(answer.plainReply));
        if (answer.behaviour == ZpqBehaviour::Flood)
            flood(fd);
        if (answer.behaviour == ZpqBehaviour::Stall || answer.behaviour == ZpqBehaviour::AnswerWithoutClosing) {
            // Hold the connection until the client gives up or the service stops.
            while (!m_stopping) {
                pollfd connection{fd, POLLIN, 0};
                if (::poll(&connection, 1, 50) <= 0)
                    continue;
                char buffer[256];
                if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
                    break;
            }
        }
    }
    // Taken off the list before the close, so stop() cannot shut down a number the system has
    // since given to another socket.
    trackConnection(fd, false);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

}  // namespace mirrow::fake
