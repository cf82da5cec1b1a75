/*
 * Makes folders and files owner-only, replaces files through a temporary and a rename, and sweeps
 * up temporaries left by writers that died. The writer and the sweep share one naming mark, so a
 * change to the temporary's name must reach both. System calls report through errno, which is
 * turned into text before a later call can overwrite it.
 */
#include "private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>

namespace mirrow::files {
namespace {

const QString kTemporaryMark = QStringLiteral(".tmp-");

bool isAsciiAlphanumeric(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A single write may take only part of the bytes, so the loop goes on from the count reached so
// far. An interrupted call is repeated and is no failure; empty input succeeds without writing.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

}  // namespace

bool ensurePrivateFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Each missing folder is made 0700 from the start, so none is open to others even for a moment.
    QStringList missing;
    QString current = absolute;
    // Walks up to the nearest existing folder. For /a/b/c where only /a exists, the list becomes
    // /a/b, /a/b/c: prepending puts parents first, the order mkdir needs.
    while (!current.isEmpty() && !QFileInfo::exists(current)) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    // EEXIST is accepted because another process may create the same folder between the check and
    // this call.
    for (const QString &folder : missing)
        if (::mkdir(QFile::encodeName(folder).constData(), kPrivateFolderMode) != 0 && errno != EEXIST)
            return false;
    struct stat info {};
    // lstat does not follow a link, so a symbolic link at the final path is refused even when it
    // points to a folder.
    if (::lstat(QFile::encodeName(absolute).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if ((info.st_mode & 07777) != kPrivateFolderMode && info.st_uid == ::geteuid())
        return ::chmod(QFile::encodeName(absolute).constData(), kPrivateFolderMode) == 0;
    return true;
}

bool makePrivate(QFileDevice &file)
{
    return file.handle() >= 0 && ::fchmod(file.handle(), kPrivateFileMode) == 0;
}

bool makePrivate(const QString &path) { return ::chmod(QFile::encodeName(path).constData(), kPrivateFileMode) == 0; }

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QByteArray pattern = QFile::encodeName(path + kTemporaryMark) + "XXXXXX";
    // mkostemp overwrites the six X characters in place, so from here on the pattern holds the
    // temporary's real name, which rename and unlink use below.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("cannot create a temporary file beside %1: %2").arg(path, systemError());
        return false;
    }
    // The order matters: the bytes must be on disk before the rename makes them visible under the
    // real name. The first step that fails skips the rest and leaves its errno for the message.
    bool ok = ::fchmod(fd, kPrivateFileMode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    QString why = ok ? QString() : systemError();
    // The descriptor is closed even after a failure, but a close error is reported only when
    // nothing failed earlier, so the first cause is kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = systemError();
    }
    if (ok && ::rename(pattern.constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        why = systemError();
    }
    if (!ok) {
        ::unlink(pattern.constData());
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, why);
    }
    return ok;
}

int removeStaleTemporaries(const QString &path)
{
    const QFileInfo target(path);
    const QString prefix = target.fileName() + QLatin1Char('.');
    const QDir folder = target.dir();
    int removed = 0;
    // Matched by hand rather than with a name filter: a filter is compiled into a regular expression, and
    // this runs at every start, before the first frame, where nothing else needs one.
    for (const QString &entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!entry.startsWith(prefix))
            continue;
        // Starts one character early to keep the dot, since the mark begins with it. For target
        // "prefs" and entry "prefs.tmp-a1B2c3", the suffix is ".tmp-a1B2c3": 5 characters of mark
        // plus 6 random ones, 11 in all.
        const QStringView suffix = QStringView(entry).mid(prefix.size() - 1);
        const bool ours = suffix.startsWith(kTemporaryMark) && suffix.size() == kTemporaryMark.size() + 6;
        // QSaveFile's own: the name, a dot and six letters or digits.
        const bool saveFiles = suffix.size() == 7 && std::all_of(suffix.begin() + 1, suffix.end(), isAsciiAlphanumeric);
        if ((ours || saveFiles) && QFile::remove(folder.filePath(entry)))
            ++removed;
    }
    return removed;
}

}  // namespace mirrow::files
