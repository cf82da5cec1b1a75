#include "network_image_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include "api/tls/app_tls.h"
#include "core/guarded_scope.h"
#include "core/logs/caught.h"

namespace mirrow::app {
namespace {

// Redirects a picture may follow (content delivery networks use one or two).
constexpr int kMaxRedirects = 3;

QString defaultFolder()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/Quenlark/MirrowVPN/images");
}

std::optional<QByteArray> readCapped(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > NetworkImageCache::kMaxImageBytes || file.size() == 0)
        return std::nullopt;
    return file.read(NetworkImageCache::kMaxImageBytes);
}

void writeAtomically(const QString &folder, const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(folder))
        return;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        file.commit();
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

NetworkImageCache::NetworkImageCache(QString folder) : m_folder(std::move(folder)) {}

NetworkImageCache::~NetworkImageCache() = default;

QString NetworkImageCache::pathOf(const QString &url) const
{
    const QByteArray name = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return m_folder + QLatin1Char('/') + QString::fromLatin1(name);
}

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
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request{QUrl(url)};
    // The roots the app trusts for the service (the deployment's own included), not only the system's.
    request.setSslConfiguration(co_await AppTls::configurationWhenReady());
    request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(kDownloadDeadline).count()));
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = m_network->get(request);
    // Stops a body that grows past the cap, whatever its announced length.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxImageBytes || total > kMaxImageBytes)
            reply->abort();
    });
    co_await reply.data();
    if (!reply)
        co_return std::nullopt;
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply.data(),
                                                                    [](QNetworkReply *r) { r->deleteLater(); });
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200)
        co_return std::nullopt;
    const QByteArray bytes = reply->read(kMaxImageBytes + 1);
    if (bytes.isEmpty() || bytes.size() > kMaxImageBytes)
        co_return std::nullopt;
    co_return bytes;
}

void NetworkImageCache::precache(const QString &url)
{
    if (url.isEmpty() || m_memory.contains(url) || m_pending.contains(url))
        return;
    m_pending.insert(url);
    detach(precacheTask(url));
}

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
