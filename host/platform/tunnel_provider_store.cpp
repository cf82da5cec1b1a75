/*
 * Keeps the VPN configurations as one JSON list in the data folder. Reading takes no lock, since a
 * writer replaces the file with a single rename and a reader gets either the old or the new list.
 * Storing one configuration takes a mutex and then a lock file, reads the list again, changes one
 * entry and writes everything back. write() takes no lock itself, so changing a single entry
 * belongs in store(). Failures are returned as VPN errors with the read-write code.
 */
#include "tunnel_provider_store.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "files/file_lock.h"
#include "files/private_files.h"

namespace mirrow::host::tunnelstore {
namespace {

QJsonObject toJson(const TunnelProviderConfiguration &configuration) {
    QJsonObject object{{"identifier", configuration.identifier},
                       {"localizedDescription", configuration.localizedDescription},
                       {"enabled", configuration.enabled}};
    // An absent protocol or server address is left out instead of being written as empty, so that
    // it is absent again after reading. The hub compares the stored configuration with the
    // caller's snapshot before a start, and a missing address that came back as "" would look like
    // a change.
    if (configuration.protocol) {
        QJsonObject protocol{{"disconnectOnSleep", configuration.protocol->disconnectOnSleep}};
        if (configuration.protocol->serverAddress)
            protocol.insert("serverAddress", *configuration.protocol->serverAddress);
        object.insert("protocol", protocol);
    }
    return object;
}

std::optional<TunnelProviderConfiguration> fromJson(const QJsonValue &value) {
    const QJsonObject object = value.toObject();
    const QString identifier = object.value("identifier").toString();
    // The identifier is the key for every lookup, so an item without one is dropped. An item that
    // is not an object ends here too, because toObject() makes it empty.
    if (identifier.isEmpty()) return std::nullopt;
    TunnelProviderConfiguration configuration;
    configuration.identifier = identifier;
    configuration.localizedDescription = object.value("localizedDescription").toString();
    // A missing or non-boolean value reads as false, so such a configuration counts as disabled.
    configuration.enabled = object.value("enabled").toBool();
    if (object.value("protocol").isObject()) {
        const QJsonObject protocol = object.value("protocol").toObject();
        TunnelProviderProtocol parsed;
        parsed.disconnectOnSleep = protocol.value("disconnectOnSleep").toBool();
        if (protocol.value("serverAddress").isString())
            parsed.serverAddress = protocol.value("serverAddress").toString();
        configuration.protocol = parsed;
    }
    return configuration;
}

// How long a save waits for another saver to finish.
constexpr auto kLockWait = std::chrono::seconds(2);

TunnelError readWriteError(const QString &text) {
    return vpnError(kVpnConfigurationReadWriteFailed, text);
}

}  // namespace

QString filePath(const QString &dataFolder) {
    return QDir(dataFolder).filePath(QString::fromLatin1(kFileName));
}

std::variant<QList<TunnelProviderConfiguration>, TunnelError> read(const QString &dataFolder) {
    // Open first and ask about the name only when that fails: QFile::exists() can miss a file that a saver
    // is renaming into place at that moment.
    QFile file(filePath(dataFolder));
    if (!file.open(QIODevice::ReadOnly)) {
        // No file, or no such folder: nothing was ever stored.
        if (::access(QFile::encodeName(file.fileName()).constData(), F_OK) != 0 &&
            (errno == ENOENT || errno == ENOTDIR))
            return QList<TunnelProviderConfiguration>{};
        // Other causes, such as missing permission, must not pass as an empty list: store() would
        // then write a list holding only the new configuration.
        return readWriteError(
            QStringLiteral("Cannot read the VPN configurations: %1").arg(file.errorString()));
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // An empty file counts as damaged, whereas {"configurations": []} is a valid empty list.
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value("configurations").isArray())
        return readWriteError(QStringLiteral("The stored VPN configurations are damaged"));
    QList<TunnelProviderConfiguration> list;
    for (const QJsonValue &item : document.object().value("configurations").toArray()) {
        // One unusable item does not spoil the rest. It is missing from the returned list, though,
        // so the next store() writes the file without it.
        if (auto configuration = fromJson(item)) list.append(*configuration);
    }
    return list;
}

std::optional<TunnelError> write(const QString &dataFolder, const QList<TunnelProviderConfiguration> &list) {
    // This is repeated here although store() has done it, because write() can also be called on
    // its own.
    if (!files::ensurePrivateFolder(dataFolder))
        return readWriteError(QStringLiteral("Cannot create the folder %1").arg(dataFolder));
    QJsonArray items;
    for (const auto &configuration : list) items.append(toJson(configuration));
    const QByteArray content =
        QJsonDocument(QJsonObject{{"configurations", items}}).toJson(QJsonDocument::Indented);
    // A whole new file, then one rename over the old one (a rename that replaces its target is atomic).
    QString reason;
    if (!files::writeFileAtomically(filePath(dataFolder), content, &reason))
        return readWriteError(QStringLiteral("Cannot save the VPN configurations: %1").arg(reason));
    return std::nullopt;
}

std::optional<TunnelError> store(const QString &dataFolder,
                                 const TunnelProviderConfiguration &configuration) {
    // The lock file lies in this folder, so the folder has to exist before the lock can be taken.
    if (!files::ensurePrivateFolder(dataFolder))
        return readWriteError(QStringLiteral("Cannot create the folder %1").arg(dataFolder));
    // The lock file keeps other processes out; it cannot tell this process's threads apart.
    static std::mutex savers;
    // The mutex comes before the file lock, so only one thread of this process at a time competes
    // with other processes. Both are held until the function returns, after the new file is in
    // place.
    std::lock_guard inProcess(savers);
    // Held on an open descriptor: a saver that dies leaves no lock behind.
    const auto lock = files::FileLock::acquire(filePath(dataFolder) + QStringLiteral(".lock"), kLockWait);
    if (!lock)
        return readWriteError(QStringLiteral("The VPN configurations are locked by another program"));
    // Leftover temporary files are removed only under the lock, when no other saver can be in the
    // middle of writing one.
    files::removeStaleTemporaries(filePath(dataFolder));
    // Reading under the lock keeps what other savers stored in the meantime. If the file is
    // damaged the save stops here and does not overwrite it.
    auto stored = read(dataFolder);
    if (auto *error = std::get_if<TunnelError>(&stored)) return *error;
    auto list = std::get<QList<TunnelProviderConfiguration>>(stored);
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto &item) {
        return item.identifier == configuration.identifier;
    });
    // Replacing in place keeps the order of the list: with A and B stored, saving a changed B
    // gives A and the new B, while saving C gives A, B, C.
    if (found == list.end())
        list.append(configuration);
    else
        *found = configuration;
    return write(dataFolder, list);
}

}  // namespace mirrow::host::tunnelstore
