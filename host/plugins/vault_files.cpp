/*
 * Reads a whole file up to a cap through one descriptor, comparing its identity before and after.
 * The descriptor either passes to the returned HeldVaultFile or is closed here.
 */
#include "vault_files.h"

#include <fcntl.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mirrow::host {

QString systemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

VaultFileRead readVaultFile(const QString &path, qsizetype cap)
{
    VaultFileRead read;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        read.result = errno == ENOENT ? VaultFileRead::Result::Missing : VaultFileRead::Result::Failed;
        read.error = systemErrorText(errno);
        return read;
    }
    // The result stays Failed unless set beforehand. The error text is built before close runs, so
    // close cannot overwrite errno.
    const auto fail = [&](const QString &error) {
        ::close(fd);
        read.error = error;
        return std::move(read);
    };
    struct stat before {};
    if (::fstat(fd, &before) != 0)
        return fail(systemErrorText(errno));
    if (!S_ISREG(before.st_mode))
        return fail(QStringLiteral("not a regular file"));
    if (before.st_size > cap) {
        read.result = VaultFileRead::Result::TooLarge;
        return fail({});
    }
    // Room for one byte more than the size taken: a file that grew since reads on to the cap and past it.
    QByteArray bytes(qsizetype(before.st_size) + 1, Qt::Uninitialized);
    qsizetype length = 0;
    while (length <= cap) {
        // With a cap of 100 and a 10-byte file the buffer starts at 11; if the file keeps growing
        // it goes to 22, 44, 88 and 101, and length 101 proves it too large.
        if (length == bytes.size())
            bytes.resize(std::min(cap + 1, length * 2));
        const ssize_t n = ::read(fd, bytes.data() + length, size_t(bytes.size() - length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(systemErrorText(errno));
        if (n == 0)
            break;
        length += n;
    }
    if (length > cap) {
        read.result = VaultFileRead::Result::TooLarge;
        return fail({});
    }
    bytes.truncate(length);
    read.result = VaultFileRead::Result::Read;
    read.bytes = std::move(bytes);
    struct stat after {};
    // A file that changed meanwhile still returns its bytes, but is not held, so they cannot later
    // pass for its current contents.
    if (::fstat(fd, &after) == 0 && sameVaultFile(before, after) && after.st_size == length)
        read.file = HeldVaultFile(fd, after);
    else
        ::close(fd);
    return read;
}

}  // namespace mirrow::host
