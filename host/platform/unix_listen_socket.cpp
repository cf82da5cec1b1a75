#include "platform/unix_listen_socket.h"
#include "platform/unix_stream_socket.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace mirrow::host {
namespace {

// Later launches come one at a time; a few waiting at once is already a crowd.
constexpr int kListenBacklog = 16;
// With every descriptor in use, accepting again at once would only spin; the listener waits this long.
constexpr int kAcceptPauseMs = 100;
// The socket file: read, write and search for its owner, nothing for anybody else.
constexpr mode_t kSocketFileMode = S_IRWXU;
constexpr std::size_t kLineReadChunk = 4096;

bool listenAddressFor(const std::string &path, sockaddr_un &address)
{
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether a program accepts connections on the socket at `address` now.
bool someoneAnswers(const sockaddr_un &address)
{
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0)
        return false;
    const int result = ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    // A full backlog (EAGAIN) still means a listener: only a refusal or a missing file leaves the name free.
    const bool answers = result == 0 || errno == EAGAIN;
    ::close(probe);
    return answers;
}

QByteArray firstLineOf(const QByteArray &bytes)
{
    const qsizetype end = bytes.indexOf('\n');
    return end < 0 ? bytes : bytes.left(end);
}

}  // namespace

void removeSocketFileIfOurs(const SocketFileIdentity &file)
{
    struct stat info {};
    if (!file.path.empty() && ::lstat(file.path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) &&
        info.st_dev == file.device && info.st_ino == file.inode)
        ::unlink(file.path.c_str());
}

UnixListenSocket::UnixListenSocket(QObject *parent) : QObject(parent) {}

UnixListenSocket::~UnixListenSocket() { close(); }

UnixListenSocket::Outcome UnixListenSocket::listen(const std::string &path)
{
    if (isListening())
        return path == m_file.path ? Outcome::Listening : Outcome::Failed;
    sockaddr_un address{};
    if (!listenAddressFor(path, address))
        return Outcome::Failed;
    if (someoneAnswers(address))
        return Outcome::Busy;
    // What is left under the name belongs to no running program.
    ::unlink(path.c_str());

    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0)
        return Outcome::Failed;
    // Linux gives the socket file the socket's own mode at bind, so the file is never open to others, not
    // even for a moment; the chmod below covers systems that do not.
    ::fchmod(descriptor, kSocketFileMode);
    struct stat info {};
    if (::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 ||
        ::lstat(path.c_str(), &info) != 0) {
        ::close(descriptor);
        return Outcome::Failed;
    }
    m_file = {path, info.st_dev, info.st_ino};
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), kSocketFileMode) != 0) {
        removeSocketFileIfOurs(m_file);
        ::close(descriptor);
        return Outcome::Failed;
    }
    if (::listen(descriptor, kListenBacklog) != 0) {
        removeSocketFileIfOurs(m_file);
        ::close(descriptor);
        return Outcome::Failed;
    }
    m_descriptor = descriptor;
    m_notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { acceptPending(); });
    return Outcome::Listening;
}

void UnixListenSocket::close()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_descriptor < 0)
        return;
    removeSocketFileIfOurs(m_file);
    ::close(m_descriptor);
    m_descriptor = -1;
}

void UnixListenSocket::acceptPending()
{
    while (m_descriptor >= 0) {
        const int peer = ::accept4(m_descriptor, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (peer < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if ((errno == EMFILE || errno == ENFILE) && m_notifier) {
                m_notifier->setEnabled(false);
                QTimer::singleShot(kAcceptPauseMs, this, [this] {
                    if (m_notifier)
                        m_notifier->setEnabled(true);
                });
            }
            return;
        }
        if (platform::peerUserOf(peer) != ::getuid() || !m_handler) {
            ::close(peer);
            continue;
        }
        m_handler(peer);
    }
}

void UnixLineReader::start(int descriptor, std::size_t maxBytes, std::chrono::milliseconds deadline, Done done,
                           QObject *parent)
{
    new UnixLineReader(descriptor, maxBytes, deadline, std::move(done), parent);
}

UnixLineReader::UnixLineReader(int descriptor, std::size_t maxBytes, std::chrono::milliseconds deadline, Done done,
                               QObject *parent)
    : QObject(parent), m_descriptor(descriptor), m_maxBytes(maxBytes), m_done(std::move(done))
{
    m_notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readAvailable(); });
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { finish(std::nullopt); });
    m_deadline.start(deadline);
}

UnixLineReader::~UnixLineReader()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void UnixLineReader::readAvailable()
{
    char buffer[kLineReadChunk];
    while (m_descriptor >= 0) {
        // One byte past the cap is enough to know the line is too long.
        const std::size_t room = m_maxBytes + 1 - static_cast<std::size_t>(m_bytes.size());
        const ssize_t got = ::recv(m_descriptor, buffer, std::min(sizeof(buffer), room), 0);
        if (got > 0) {
            m_bytes.append(buffer, got);
            if (static_cast<std::size_t>(m_bytes.size()) > m_maxBytes) {
                finish(std::nullopt);
                return;
            }
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The peer closed (or the connection broke): what it sent is all there is.
        finish(firstLineOf(m_bytes));
        return;
    }
    if (m_bytes.contains('\n'))
        finish(firstLineOf(m_bytes));
}

void UnixLineReader::finish(std::optional<QByteArray> line)
{
    if (m_descriptor < 0)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    m_deadline.stop();
    ::close(m_descriptor);
    m_descriptor = -1;
    deleteLater();
    const Done done = std::move(m_done);
    if (done)
        done(std::move(line));
}

}  // namespace mirrow::host
