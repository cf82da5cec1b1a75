#pragma once

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace mirrow::test {

// A named pipe in a folder of its own that tells whether anything opened it. Opening a pipe for reading
// blocks until a writer comes, so code that reads such a path would hang; the trap plays that writer the
// moment a reader waits, notes it and closes at once, and the reader sees an empty file. A test that
// fails this way therefore fails instead of hanging.
class FifoTrap {
public:
    FifoTrap()
    {
        m_path = m_dir.path() + QStringLiteral("/trap");
        m_made = ::mkfifo(m_path.toLocal8Bit().constData(), 0600) == 0;
        m_watch = std::thread([this] { watch(); });
    }
    ~FifoTrap()
    {
        m_stop = true;
        m_watch.join();
    }
    FifoTrap(const FifoTrap &) = delete;
    FifoTrap &operator=(const FifoTrap &) = delete;

    bool made() const { return m_made; }
    QString folder() const { return m_dir.path(); }
    QString path() const { return m_path; }
    QString fileUrl() const { return QStringLiteral("file://") + m_path; }
    // How many times a reader opened the pipe.
    int opened() const { return m_opened; }

private:
    void watch()
    {
        const QByteArray path = m_path.toLocal8Bit();
        while (!m_stop) {
            // Without a reader this fails at once (ENXIO); with one waiting it succeeds and lets it go on.
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ++m_opened;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    QTemporaryDir m_dir;
    QString m_path;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_opened{0};
    std::thread m_watch;
};

}  // namespace mirrow::test
