/*
 * Gives network probes four outcomes: two HTTP routes on the fake service answer, while two raw
 * loopback sockets, each with its own accept thread, fail or stall. Both threads run the same
 * loop, and a flag decides whether an accepted connection is reset or parked in a list. Hit counts
 * and parked descriptors sit behind one mutex, because accept threads, HTTP handlers and callers
 * reach them. The system picks the sockets' ports, so the failing and stalling URLs are usable
 * only after a successful start.
 */
#include "probe_targets.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "fake_service.h"

namespace mirrow::fake {
namespace {

// How long an accepted connection may take to send its request line before it is cut or held anyway.
constexpr int kRequestLineWaitMs = 2000;
// Checked before each read of at most 512 bytes, so the text can grow to 4095 + 512 = 4607 bytes
// before the loop ends.
constexpr size_t kRequestLineLimit = 4096;

// The path of the request line ("GET /path HTTP/1.1"), or empty when none arrived in time.
std::string requestPath(int fd)
{
    std::string received;
    char buffer[512];
    // The request line may arrive in pieces, so reads are joined until a line end shows up; the
    // wait starts anew for each read.
    while (received.find("\r\n") == std::string::npos && received.size() < kRequestLineLimit) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, kRequestLineWaitMs) <= 0)
            return {};
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return {};
        received.append(buffer, size_t(n));
    }
    // The path lies between the first two spaces. In "GET /fail/a HTTP/1.1" they are at 3 and 11,
    // so seven characters from position 4 give "/fail/a".
    const size_t first = received.find(' ');
    const size_t second = first == std::string::npos ? first : received.find(' ', first + 1);
    if (second == std::string::npos)
        return {};
    return received.substr(first + 1, second - first - 1);
}

// Cut with a reset, so the client sees a failed exchange, never a status line, and does not send again as it
// may after a plain close.
void cutConnection(int fd)
{
    // Lingering switched on with a zero timeout makes close drop unsent data and send a reset
    // instead of the normal shutdown.
    linger cut{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &cut, sizeof cut);
    ::close(fd);
}

}  // namespace

// The handlers keep a plain pointer to this object, so it must live for as long as the service can
// still receive these requests.
ProbeTargets::ProbeTargets(FakeService &service) : m_service(service)
{
    m_service.server().Get(R"(/probe/answer/([A-Za-z0-9_-]+))", [this](const httplib::Request &request,
                                                                       httplib::Response &response) {
        count(request.path);
        response.set_content("probe answer", "text/plain");
    });
    m_service.server().Get(R"(/probe/status/([0-9]{3}))", [this](const httplib::Request &request,
                                                                  httplib::Response &response) {
        count(request.path);
        // The pattern admits exactly three digits, so the conversion cannot throw.
        response.status = std::stoi(request.matches[1]);
        response.set_content("probe status", "text/plain");
    });
}

ProbeTargets::~ProbeTargets() { stop(); }

bool ProbeTargets::start()
{
    // Cleared before the listeners open, because an accept thread that saw it still set would end
    // at once.
    m_stopping = false;
    return open(m_failing, false) && open(m_stalling, true);
}

bool ProbeTargets::open(Listener &listener, bool hold)
{
    listener.fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener.fd < 0)
        return false;
    int yes = 1;
    ::setsockopt(listener.fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The port stays zero, which lets the system choose a free one; getsockname reads the choice
    // back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Loopback only: nothing outside this machine may reach the fake.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener.fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener.fd, 64) != 0) {
        ::close(listener.fd);
        // The value -1 marks a listener that is not open, and stop() skips it.
        listener.fd = -1;
        return false;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener.fd, reinterpret_cast<sockaddr *>(&address), &length);
    listener.port = ntohs(address.sin_port);
    // Started last, once the descriptor and port are final. The thread refers to the listener
    // itself, which is a member and so keeps its address.
    listener.thread = std::thread([this, &listener, hold] { acceptLoop(listener, hold); });
    return true;
}

void ProbeTargets::acceptLoop(Listener &listener, bool hold)
{
    while (!m_stopping) {
        // The 50 ms timeout lets the loop notice the stop flag even when nobody connects.
        pollfd listening{listener.fd, POLLIN, 0};
        if (::poll(&listening, 1, 50) <= 0)
            continue;
        const int fd = ::accept(listener.fd, nullptr, nullptr);
        if (fd < 0)
            continue;
        const std::string path = requestPath(fd);
        // Counted before the connection is cut, so a client that sees the failure finds its hit
        // already recorded. Without a readable path the hit goes to "/stall" or "/fail".
        count(path.empty() ? (hold ? "/stall" : "/fail") : path);
        if (hold && !m_released) {
            std::lock_guard lock(m_mutex);
            m_held.push_back(fd);
            continue;
        }
        cutConnection(fd);
    }
}

// Each thread is joined before its descriptor is closed, so it never polls a number the system may
// have given to something else. Parked connections are cut last, when no accept thread is left to
// add more. A repeated call finds both descriptors at -1, so the destructor may follow an explicit
// stop.
void ProbeTargets::stop()
{
    m_stopping = true;
    for (Listener *listener : {&m_failing, &m_stalling}) {
        if (listener->fd < 0)
            continue;
        ::shutdown(listener->fd, SHUT_RDWR);
        if (listener->thread.joinable())
            listener->thread.join();
        ::close(listener->fd);
        listener->fd = -1;
    }
    releaseStalls();
}

std::string ProbeTargets::answerUrl(const std::string &name) const { return m_service.baseUrl() + "/probe/answer/" + name; }

std::string ProbeTargets::statusUrl(int status) const
{
    return m_service.baseUrl() + "/probe/status/" + std::to_string(status);
}

std::string ProbeTargets::failUrl(const std::string &name) const
{
    return "http://127.0.0.1:" + std::to_string(m_failing.port) + "/fail/" + name;
}

std::string ProbeTargets::stallUrl(const std::string &name) const
{
    return "http://127.0.0.1:" + std::to_string(m_stalling.port) + "/stall/" + name;
}

void ProbeTargets::count(const std::string &path)
{
    std::lock_guard lock(m_mutex);
    ++m_hits[path];
}

std::map<std::string, int> ProbeTargets::hits() const
{
    std::lock_guard lock(m_mutex);
    return m_hits;
}

int ProbeTargets::hitsOf(const std::string &path) const
{
    std::lock_guard lock(m_mutex);
    // A lookup with find leaves the map unchanged, so asking about a path nobody requested adds no
    // entry to hits().
    const auto it = m_hits.find(path);
    return it == m_hits.end() ? 0 : it->second;
}

void ProbeTargets::releaseStalls()
{
    m_released = true;
    std::lock_guard lock(m_mutex);
    for (int fd : m_held)
        cutConnection(fd);
    m_held.clear();
}

int ProbeTargets::stalled() const
{
    std::lock_guard lock(m_mutex);
    return int(m_held.size());
}

}  // namespace mirrow::fake
