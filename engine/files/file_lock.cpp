/*
 * Opens a lock file, tries a non-blocking flock on it until it succeeds or the wait runs out, and
 * hands the locked descriptor to a movable owner. That descriptor is the object's whole state.
 * Minus one marks an object that holds nothing, which is how a moved-from lock ends without
 * closing anything.
 */
#include "file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace mirrow::files {
namespace {

// How often a taken lock is tried again: writes under these locks take milliseconds.
constexpr auto kRetryInterval = std::chrono::milliseconds(5);

}  // namespace

std::optional<FileLock> FileLock::acquire(const QString &path, std::chrono::milliseconds wait, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW refuses a symbolic link as the last part of the path. O_CLOEXEC keeps a program
    // started through exec from inheriting the descriptor, and the lock with it.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("cannot open the lock file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return FileLock(fd);
        if (errno != EWOULDBLOCK && errno != EINTR) {
            if (error)
                *error = QStringLiteral("cannot lock %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            break;
        }
        // Checked after a try, so a zero wait still makes one attempt. With a wait of 12 ms and
        // exact sleeps, tries fall at 0, 5, 10 and 15 ms, and the last one gives up.
        if (clock.elapsed() >= wait.count()) {
            if (error)
                *error = QStringLiteral("%1 is held by another process").arg(path);
            break;
        }
        std::this_thread::sleep_for(kRetryInterval);
    }
    ::close(fd);
    return std::nullopt;
}

FileLock::FileLock(FileLock &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FileLock &FileLock::operator=(FileLock &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

// Closing the descriptor releases the lock.
FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

}  // namespace mirrow::files
