#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>


namespace mirrow::app {

class HttpClients;

// The pictures of remote content (placement media, top-site logos), shared by every screen of an execution
// context: held in memory, kept on disk in the user's cache folder and fetched over http(s) otherwise. A
// download goes through the API's exchange and its guards (size, one deadline, stuck reads); failures give
// none and are not remembered.
class NetworkImageCache {
public:
    // A picture larger than this is refused (the service's media are a few hundred KiB).
    static constexpr qint64 kMaxImageBytes = 4 * 1024 * 1024;
    // The whole download, redirects included.
    static constexpr std::chrono::seconds kDownloadDeadline{20};
    // What the memory part holds before it starts over.
    static constexpr qint64 kMemoryBudgetBytes = 24 * 1024 * 1024;

    // The cache of this execution context, on disk under `$XDG_CACHE_HOME/Quenlark/MirrowVPN/images`.
    static NetworkImageCache &instance();

    // `deadline` bounds each download from its request to its last byte (shortened by tests).
    explicit NetworkImageCache(QString folder, std::chrono::milliseconds deadline = kDownloadDeadline);
    ~NetworkImageCache();

    const QString &folder() const { return m_folder; }
    // The picture's bytes: from memory, from disk, or downloaded (and then kept). None on any failure.
    QCoro::Task<std::optional<QByteArray>> fetch(QString url);
    // Whether the picture is held, in memory or on disk (a disk copy is then kept in memory too). Starts no
    // download.
    QCoro::Task<bool> lookup(QString url);
    // Starts fetching a picture that a screen will soon show; errors are ignored.
    void precache(const QString &url);
    // Whether a fetch of the address is under way or its bytes are held (tests, diagnostics).
    bool isPending(const QString &url) const { return m_pending.contains(url); }
    bool isHeld(const QString &url) const { return m_memory.contains(url); }

private:
    QCoro::Task<std::optional<QByteArray>> download(QString url);
    QCoro::Task<> precacheTask(QString url);
    void remember(const QString &url, const QByteArray &bytes);
    QString pathOf(const QString &url) const;

    QString m_folder;
    std::chrono::milliseconds m_deadline;
    std::unique_ptr<HttpClients> m_clients;
    QHash<QString, QByteArray> m_memory;
    qint64 m_memoryBytes = 0;
    QSet<QString> m_pending;
};

}  // namespace mirrow::app
