#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace mirrow::files {

// What the program keeps about its user (logs, analytics events, preferences, the vault) is for that user
// alone: its folders are 0700 and its files 0600, whatever the process's umask.
constexpr unsigned kPrivateFolderMode = 0700;
constexpr unsigned kPrivateFileMode = 0600;
// The same file mode for QFile::open, which then creates a new file owner-only from the start.
inline constexpr QFileDevice::Permissions kPrivateFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates the folder and any missing parent owner-only, and closes the folder itself to 0700 when it
// already exists. False when it cannot be made or is not a folder.
bool ensurePrivateFolder(const QString &path);
// Closes an open file, or the file at a path, to 0600.
bool makePrivate(QFileDevice &file);
bool makePrivate(const QString &path);

// Replaces the file at `path` with `bytes` so that no crash leaves it half written: the bytes go to a fresh
// temporary beside it ("<name>.tmp-XXXXXX", 0600), reach the disk, and the temporary is renamed over the
// file. A writer killed halfway leaves the old file and, at worst, its temporary. False (and `error`) when
// the file could not be replaced.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Removes the temporaries that writers of `path` killed halfway left beside it (ours and the six-letter ones
// of QSaveFile). Call only while holding the store's lock, so no living writer's temporary is touched.
// Returns how many were removed.
int removeStaleTemporaries(const QString &path);

}  // namespace mirrow::files
