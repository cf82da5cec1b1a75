/*
 * Runs a TLS server on loopback that reads one request per connection and answers it, correctly or
 * brokenly, as the chosen behaviour says. start() binds and launches the accept thread, which
 * gives each connection its own worker running serve(). The workers share the answer state, the
 * request log and the list of open sockets with the test's thread under m_mutex. stop() wakes
 * sleeping workers through m_stopped and blocked ones by shutting down their sockets, then joins
 * them.
 */
#include "fake_node_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "test_ca.h"

namespace mirrow::fake {
namespace {

// stop() does not wake the poll on the listener, so this interval bounds how long the accept loop
// takes to see m_stopping.
constexpr int kPollMs = 50;
constexpr size_t kMaxRequestBytes = 16 * 1024;

// Takes the text between '?' and the next space and returns the value undecoded, or an empty
// string if the key is absent. In "GET /s?x=1&t=a.test HTTP/1.1" the key "t" gives "a.test".
std::string queryValue(const std::string &requestLine, const std::string &key)
{
    const size_t start = requestLine.find('?');
    if (start == std::string::npos)
        return {};
    const size_t end = requestLine.find(' ', start);
    const std::string query = requestLine.substr(start + 1, end - start - 1);
    size_t at = 0;
    while (at <= query.size()) {
        const size_t amp = query.find('&', at);
        const std::string pair = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        // Matching "t=" at the start of the pair, not just "t", keeps "tls=1" from answering for
        // "t".
        if (pair.rfind(key + "=", 0) == 0)
            return pair.substr(key.size() + 1);
        if (amp == std::string::npos)
            break;
        at = amp + 1;
    }
    return {};
}

bool writeAll(SSL *ssl, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const int n = SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done));
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

FakeNodeServer::FakeNodeServer(const TestCertificateAuthority &authority, NodeBehaviour behaviour)
    : m_authority(authority), m_behaviour(behaviour)
{
}

FakeNodeServer::~FakeNodeServer() { stop(); }

int FakeNodeServer::start()
{
    SSL_CTX *context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_use_certificate(context, m_authority.serverCertificate()) != 1 ||
        SSL_CTX_use_PrivateKey(context, m_authority.serverKey()) != 1)
        return -1;
    // Stored before the socket calls, so that when one of them fails stop() still finds the
    // context to free.
    m_context = context;
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The zeroed address leaves the port at 0, which makes bind pick a free one; getsockname reads
    // it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 512) != 0)
        return -1;
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return m_port;
}

void FakeNodeServer::stop()
{
    {
        // Setting the flag under the mutex means a worker cannot check it, miss the notification
        // and then sleep on.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (int fd : m_open)
            ::shutdown(fd, SHUT_RDWR);
    }
    m_stopped.notify_all();
    // The accept thread is what adds workers, so it has to end before the list is taken.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        // Joined outside the lock, because a finishing worker needs m_mutex to remove its socket
        // from m_open.
        workers.swap(m_workers);
    }
    for (std::thread &worker : workers)
        worker.join();
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
    if (m_context)
        SSL_CTX_free(static_cast<SSL_CTX *>(m_context));
    m_context = nullptr;
}

void FakeNodeServer::setState(Json members)
{
    std::lock_guard lock(m_mutex);
    m_state = std::move(members);
}

std::vector<std::string> FakeNodeServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Sleeps for up to the limit; true means the server is stopping, false that the time ran out.
bool FakeNodeServer::waitStopped(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_stopped.wait_for(lock, limit, [&] { return m_stopping.load(); });
}

void FakeNodeServer::acceptLoop()
{
    while (!m_stopping) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMs) <= 0)
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_connections;
        std::lock_guard lock(m_mutex);
        // Listed before the worker starts, since the worker removes the entry when it ends.
        m_open.push_back(fd);
        m_workers.emplace_back([this, fd] { serve(fd); });
    }
}

void FakeNodeServer::serve(int fd)
{
    SSL *ssl = SSL_new(static_cast<SSL_CTX *>(m_context));
    SSL_set_fd(ssl, fd);
    std::string request;
    if (SSL_accept(ssl) == 1) {
        char buffer[4096];
        // The size is checked before the read, so a request of 16383 bytes can still grow by 4096
        // to 20479.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestBytes) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
        }
    }
    // A failed handshake or an empty connection gives an empty line, which is neither logged nor
    // answered.
    const std::string line = request.substr(0, request.find("\r\n"));
    Json state;
    {
        std::lock_guard lock(m_mutex);
        if (!line.empty())
            m_requests.push_back(line);
        // Copied before the delay, so a setState() during the wait affects later requests, not
        // this one.
        state = m_state;
    }
    const NodeBehaviour behaviour = m_behaviour;
    if (!line.empty() && !waitStopped(m_answerDelay.load())) {
        const std::string host = behaviour == NodeBehaviour::OtherHost ? "other.node.test" : queryValue(line, "t");
        Json answer = Json::object({{"t", Json::string(host)}});
        for (const auto &[key, value] : state.members())
            answer.set(key, value);
        const std::string body = writeJson(answer);
        switch (behaviour) {
        case NodeBehaviour::Answer:
        case NodeBehaviour::OtherHost:
            writeAll(ssl, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            break;
        case NodeBehaviour::AnswerChunked: {
            std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
            // A 16-byte body goes out as pieces of 7, 7 and 2 bytes, each after its length in hex;
            // the zero-length chunk ends it.
            for (size_t at = 0; at < body.size(); at += 7) {
                const std::string piece = body.substr(at, 7);
                char size[16];
                std::snprintf(size, sizeof size, "%zx", piece.size());
                out += std::string(size) + "\r\n" + piece + "\r\n";
            }
            out += "0\r\n\r\n";
            writeAll(ssl, out);
            break;
        }
        case NodeBehaviour::Stall:
            waitStopped(std::chrono::hours(1));
            break;
        case NodeBehaviour::CloseEarly:
            break;
        case NodeBehaviour::HeadersOnly:
            writeAll(ssl, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n");
            break;
        }
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
    {
        // Removed before the close: afterwards the system may reuse the number, and stop() would
        // shut down an unrelated socket.
        std::lock_guard lock(m_mutex);
        m_open.erase(std::remove(m_open.begin(), m_open.end(), fd), m_open.end());
    }
    ::close(fd);
}

}  // namespace mirrow::fake
