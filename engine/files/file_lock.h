#pragma once

#include <QString>
#include <chrono>
#include <optional>

namespace mirrow::files {

// An exclusive lock on a lock file, held while this object lives: `flock` on a descriptor kept open, so the
// kernel releases it when the holder's process ends in any way. A killed writer never leaves a store locked,
// and what the file holds does not matter (an old lock file of any content is simply locked again). The file
// itself stays: removing it would let two processes lock two different files of the same name.
class FileLock {
public:
    // Waits up to `wait` for the lock; none (and `error` set) when it stays taken or the file cannot be made.
    static std::optional<FileLock> acquire(const QString &path, std::chrono::milliseconds wait, QString *error = nullptr);

    FileLock(FileLock &&other) noexcept;
    FileLock &operator=(FileLock &&other) noexcept;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

}  // namespace mirrow::files
