/*
 * Serves pictures by address from three places in turn: memory, a folder on disk, and the network.
 * fetch fills the faster places from the slower ones, lookup does the same without downloading,
 * and precache starts a detached fetch whose result is only kept. File work runs on the thread
 * pool through QtConcurrent, while the memory map and the pending set are used on the cache's own
 * thread.
 */
#include "network_image_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "api/http_exchange.h"
#include "core/guarded_scope.h"
#include "core/logs/app_log.h"
#include "core/logs/caught.h"
#include "files/private_files.h"

namespace mirrow::app {
namespace {

// Redirects a picture may follow (content delivery networks use one or two).
constexpr int kMaxRedirects = 3;

// A relative XDG_CACHE_HOME is ignored like an empty one, since it would depend on the working
// directory.
QString defaultFolder()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/Quenlark/MirrowVPN/images");
}

// An empty file counts as missing, so fetch downloads the picture again.
std::optional<QByteArray> readCapped(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > NetworkImageCache::kMaxImageBytes || file.size() == 0)
        return std::nullopt;
    return file.read(NetworkImageCache::kMaxImageBytes);
}

// The pictures show what the user looked at: owner-only, like everything else the app keeps.
void writeAtomically(const QString &folder, const QString &path, const QByteArray &bytes)
{
    if (files::ensurePrivateFolder(folder))
        files::writeFileAtomically(path, bytes);
}

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
           !url.host().isEmpty();
}

}  // namespace

NetworkImageCache &NetworkImageCache::instance()
{
    thread_local NetworkImageCache cache(defaultFolder());
    return cache;
}

NetworkImageCache::NetworkImageCache(QString folder, std::chrono::milliseconds deadline)
    : m_folder(std::move(folder)), m_deadline(deadline)
{
}

NetworkImageCache::~NetworkImageCache() = default;

// The hash gives a fixed-length name of hex digits, valid as a file name whatever the address
// contains.
QString NetworkImageCache::pathOf(const QString &url) const
{
    const QByteArray name = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return m_folder + QLatin1Char('/') + QString::fromLatin1(name);
}

// Going over the budget empties the whole map, not just the oldest entries: with a budget of 100,
// 90 held and 20 arriving, only the new 20 remain. A picture larger than the budget is still held.
void NetworkImageCache::remember(const QString &url, const QByteArray &bytes)
{
    if (m_memoryBytes + bytes.size() > kMemoryBudgetBytes) {
        m_memory.clear();
        m_memoryBytes = 0;
    }
    m_memory.insert(url, bytes);
    m_memoryBytes += bytes.size();
}

QCoro::Task<std::optional<QByteArray>> NetworkImageCache::fetch(QString url)
{
    if (const auto held = m_memory.constFind(url); held != m_memory.constEnd())
        co_return std::optional<QByteArray>(*held);
    if (!isWebAddress(QUrl(url)))
        co_return std::nullopt;
    const QString path = pathOf(url);
    std::optional<QByteArray> bytes = co_await QtConcurrent::run(readCapped, path);
    if (!bytes) {
        bytes = co_await download(url);
        if (!bytes)
            co_return std::nullopt;
        // The write's outcome is not looked at: a picture that could not be stored is still
        // remembered and returned.
        co_await QtConcurrent::run(writeAtomically, m_folder, path, *bytes);
    }
    remember(url, *bytes);
    co_return bytes;
}

QCoro::Task<bool> NetworkImageCache::lookup(QString url)
{
    if (m_memory.contains(url))
        co_return true;
    if (!isWebAddress(QUrl(url)))
        co_return false;
    const std::optional<QByteArray> bytes = co_await QtConcurrent::run(readCapped, pathOf(url));
    if (!bytes)
        co_return false;
    remember(url, *bytes);
    co_return true;
}

QCoro::Task<std::optional<QByteArray>> NetworkImageCache::download(QString url)
{
    // The API's own exchange, with its guards: the size cap (by the declared length and by what arrives),
    // one deadline for the whole download whatever the server sends (headers without end, a body that
    // drips), and the end of connections a server floods faster than the client stops reading them.
    if (!m_clients)
        m_clients = std::make_unique<HttpClients>();
    HttpExchange exchange;
    exchange.method = "GET";
    exchange.url = QUrl(url);
    exchange.retries = 0;
    exchange.timeout = m_deadline;
    exchange.maxBodyBytes = kMaxImageBytes;
    exchange.maxRedirects = kMaxRedirects;
    try {
        HttpResponse response = co_await performHttpExchange(*m_clients, std::move(exchange));
        // Another status or an empty body gives nothing, and since failures are not remembered the
        // next fetch tries again.
        if (response.info.status != 200 || response.bodySize == 0)
            co_return std::nullopt;
        QByteArray bytes;
        bytes.reserve(response.bodySize);
        for (const QByteArray &chunk : std::as_const(response.bodyChunks))
            bytes.append(chunk);
        co_return bytes;
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("A picture was not downloaded: ") + QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

// The pending set keeps a second call for the same address from starting another fetch while the
// first runs.
void NetworkImageCache::precache(const QString &url)
{
    if (url.isEmpty() || m_memory.contains(url) || m_pending.contains(url))
        return;
    m_pending.insert(url);
    detach(precacheTask(url));
}

// The task is detached, so no caller could receive an exception; it is logged here, and the
// address leaves the pending set either way, which allows a later retry.
QCoro::Task<> NetworkImageCache::precacheTask(QString url)
{
    try {
        co_await fetch(url);
    } catch (...) {
        logCaught(QStringLiteral("Precaching an image"));
    }
    m_pending.remove(url);
}

}  // namespace mirrow::app
