#pragma once

// The secure storage's capped reads of its files, and the files it keeps open to know them again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <utility>

namespace mirrow::host {

// ---- Files read once and recognised again ----------------------------------------------------------

// Which file a path named: another writer's replacement changes the inode, a rewrite in place the size or
// the times (and one that puts the modification time back still moves the change time).
inline bool sameVaultFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A file whose contents the worker remembers, kept open: while it is open its inode cannot be given to a
// new file, so a path that shows the same identity later still names this very file.
class HeldVaultFile {
public:
    HeldVaultFile() = default;
    HeldVaultFile(int fd, const struct stat &identity) : m_fd(fd), m_identity(identity) {}
    HeldVaultFile(HeldVaultFile &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)), m_identity(other.m_identity) {}
    HeldVaultFile &operator=(HeldVaultFile &&other) noexcept
    {
        if (this != &other) {
            release();
            m_fd = std::exchange(other.m_fd, -1);
            m_identity = other.m_identity;
        }
        return *this;
    }
    HeldVaultFile(const HeldVaultFile &) = delete;
    HeldVaultFile &operator=(const HeldVaultFile &) = delete;
    ~HeldVaultFile() { release(); }

    // Whether `path` still names the held file, unchanged.
    bool isAt(const QString &path) const
    {
        struct stat now {};
        return m_fd >= 0 && ::stat(QFile::encodeName(path).constData(), &now) == 0 && sameVaultFile(now, m_identity);
    }

    // The regular file now at `path` with `size` bytes (the one just written there, under the lock); none
    // when it cannot be opened or is not that file.
    static HeldVaultFile at(const QString &path, qsizetype size)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            return {};
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != size) {
            ::close(fd);
            return {};
        }
        return {fd, info};
    }

private:
    void release()
    {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }

    int m_fd = -1;
    struct stat m_identity {};
};

// What one capped read of a file found.
struct VaultFileRead {
    enum class Result { Read, Missing, TooLarge, Failed };
    Result result = Result::Failed;
    QString error;
    QByteArray bytes;
    HeldVaultFile file;  // held only when the file did not change while it was read
};

// The system's text for an error number.
QString systemErrorText(int error);
// At most `cap` bytes of the regular file at `path`. Opened without waiting, and anything but a regular
// file refused, so a pipe or device put in its place cannot stall the worker.
VaultFileRead readVaultFile(const QString &path, qsizetype cap);

}  // namespace mirrow::host
