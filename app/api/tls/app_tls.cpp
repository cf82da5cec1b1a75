#include "app_tls.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <stdexcept>

#include "core/deployment_settings.h"

namespace mirrow::app {
namespace {

const QString kDeploymentRootsSetting = QStringLiteral("tls/extraRootsFile");

struct TlsState {
    QMutex mutex;
    std::optional<QList<QSslCertificate>> systemRoots;
    // Read at first need; a reload's roots outlast a load that was still running.
    std::optional<QList<QSslCertificate>> deploymentRoots;
    QList<QSslCertificate> addedRoots;
    // The added roots that the system's store does not hold: only these make requests need the full list.
    QList<QSslCertificate> rootsBeyondSystem;
    std::optional<QFuture<void>> loading;
    std::optional<QSslConfiguration> composed;  // rebuilt when the roots change
};

TlsState &state()
{
    static TlsState tls;
    return tls;
}

void ignoreDeploymentRoots(const QString &path, const char *reason)
{
    qWarning().noquote() << "TLS: the extra roots file" << path << reason << "- it is ignored";
}

QList<QSslCertificate> readDeploymentRoots()
{
    const QString path = DeploymentSettings::filePathValue(kDeploymentRootsSetting);
    if (path.isEmpty())
        return {};
    // Only a regular file: a pipe or device named here would never end a read.
    const QFileInfo info(path);
    if (!info.isFile()) {
        ignoreDeploymentRoots(path, "is not a file");
        return {};
    }
    if (info.size() > AppTls::kMaxDeploymentRootsBytes) {
        ignoreDeploymentRoots(path, "is too large");
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ignoreDeploymentRoots(path, "cannot be read");
        return {};
    }
    const QByteArray pem = file.read(AppTls::kMaxDeploymentRootsBytes + 1);
    if (pem.size() > AppTls::kMaxDeploymentRootsBytes) {
        ignoreDeploymentRoots(path, "is too large");
        return {};
    }
    QList<QSslCertificate> roots = QSslCertificate::fromData(pem, QSsl::Pem);
    roots.removeIf([](const QSslCertificate &root) { return root.isNull(); });
    if (roots.isEmpty())
        ignoreDeploymentRoots(path, "holds no PEM certificate");
    return roots;
}

void storeLoadedRoots(QList<QSslCertificate> systemRoots, QList<QSslCertificate> deploymentRoots)
{
    auto &tls = state();
    QMutexLocker lock(&tls.mutex);
    if (!tls.systemRoots) {
        tls.systemRoots = std::move(systemRoots);
        if (!tls.deploymentRoots)
            tls.deploymentRoots = std::move(deploymentRoots);
        tls.composed.reset();
    }
}

// Qt reads each root of a Debian-style store twice (its own file and the bundle that holds them all): the
// list keeps one of each, so every TLS context made from it adds half as many.
QList<QSslCertificate> withoutRepeats(const QList<QSslCertificate> &roots)
{
    QSet<QByteArray> seen;
    QList<QSslCertificate> kept;
    kept.reserve(roots.size());
    for (const QSslCertificate &root : roots) {
        if (root.isNull())
            continue;
        const QByteArray der = root.toDer();
        if (seen.contains(der))
            continue;
        seen.insert(der);
        kept.append(root);
    }
    return kept;
}

void loadRoots() { storeLoadedRoots(withoutRepeats(QSslConfiguration::systemCaCertificates()), readDeploymentRoots()); }

// Called with the mutex held: the deployment's roots, read on first need (a small file, or none at all).
const QList<QSslCertificate> &deploymentRootsLocked(TlsState &tls)
{
    if (!tls.deploymentRoots)
        tls.deploymentRoots = readDeploymentRoots();
    return *tls.deploymentRoots;
}

// The folders Qt's TLS back-end looks roots up in by their subject hash, when it loads them on demand.
const char *const kHashedRootFolders[] = {"/etc/ssl/certs/", "/usr/lib/ssl/certs/", "/usr/share/ssl/",
                                          "/usr/local/ssl/", "/var/ssl/certs/", "/usr/local/ssl/certs/",
                                          "/etc/openssl/certs/", "/opt/openssl/certs/", "/etc/ssl/"};

// True when the system's store, as the TLS library looks roots up on demand, holds `root`: a file named
// after its subject hash ("<hash>.0", "<hash>.1", ... for roots whose subjects collide) holds this very
// certificate. A root whose hash the app does not know counts as missing, so it is added.
bool systemStoreHolds(const QSslCertificate &root, const QString &subjectHash)
{
    if (subjectHash.isEmpty())
        return false;
    for (const char *folder : kHashedRootFolders) {
        const QDir dir(QString::fromLatin1(folder));
        for (int index = 0; index < 10; ++index) {
            QFile file(dir.filePath(subjectHash + QLatin1Char('.') + QString::number(index)));
            if (!file.open(QIODevice::ReadOnly))
                break;
            // A root certificate is a few kilobytes; a larger file is not one.
            const QByteArray pem = file.read(64 * 1024);
            for (const QSslCertificate &found : QSslCertificate::fromData(pem, QSsl::Pem))
                if (found == root)
                    return true;
        }
    }
    return false;
}

// The subject hash (OpenSSL's X509_NAME_hash) of ISRG Root X2, the one root the app carries.
const QString kIsrgRootX2SubjectHash = QStringLiteral("0b9bc432");

// Called with the mutex held: requests can keep Qt's own configuration, whose system roots the TLS library
// looks up one at a time as handshakes need them, unless a root outside the system's store must be added.
// Adding any root makes Qt's configuration list every root it trusts, all ~300 of the system's read first.
// The deployment's roots are read in the worker with the system's; until then, naming a file counts.
bool requestsNeedFullListLocked(TlsState &tls)
{
    if (!tls.rootsBeyondSystem.isEmpty())
        return true;
    if (tls.deploymentRoots)
        return !tls.deploymentRoots->isEmpty();
    return !DeploymentSettings::filePathValue(kDeploymentRootsSetting).isEmpty();
}

// Called with the mutex held.
QSslConfiguration configurationLocked(TlsState &tls)
{
    if (tls.composed)
        return *tls.composed;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> roots = tls.systemRoots.value_or(QList<QSslCertificate>());
    const QList<QSslCertificate> more = deploymentRootsLocked(tls) + tls.addedRoots;
    for (const QSslCertificate &root : more)
        if (!roots.contains(root))
            roots.append(root);
    configuration.setCaCertificates(roots);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.composed = configuration;
    return configuration;
}

}  // namespace

void AppTls::preload()
{
    auto &tls = state();
    QMutexLocker lock(&tls.mutex);
    if (tls.systemRoots || tls.loading)
        return;
    tls.loading = QtConcurrent::run(loadRoots);
}

QCoro::Task<QSslConfiguration> AppTls::configurationWhenReady()
{
    {
        auto &tls = state();
        QMutexLocker lock(&tls.mutex);
        if (!requestsNeedFullListLocked(tls)) {
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
            co_return configuration;
        }
    }
    co_await allRootsWhenReady();
    auto &tls = state();
    QMutexLocker lock(&tls.mutex);
    co_return configurationLocked(tls);
}

QCoro::Task<> AppTls::allRootsWhenReady()
{
    preload();
    std::optional<QFuture<void>> loading;
    {
        auto &tls = state();
        QMutexLocker lock(&tls.mutex);
        if (!tls.systemRoots)
            loading = tls.loading;
    }
    if (loading)
        co_await *loading;
}

bool AppTls::systemRootsRead()
{
    auto &tls = state();
    QMutexLocker lock(&tls.mutex);
    return tls.systemRoots.has_value();
}

QSslConfiguration AppTls::configuration()
{
    auto &tls = state();
    {
        QMutexLocker lock(&tls.mutex);
        if (tls.systemRoots)
            return configurationLocked(tls);
    }
    loadRoots();
    QMutexLocker lock(&tls.mutex);
    return configurationLocked(tls);
}

bool AppTls::addTrustedRoot(const QSslCertificate &certificate) { return addTrustedRoot(certificate, QString()); }

bool AppTls::addTrustedRoot(const QSslCertificate &certificate, const QString &subjectHash)
{
    const bool inSystemStore = systemStoreHolds(certificate, subjectHash);
    auto &tls = state();
    QMutexLocker lock(&tls.mutex);
    if (tls.addedRoots.contains(certificate))
        return false;
    tls.addedRoots.append(certificate);
    if (!inSystemStore)
        tls.rootsBeyondSystem.append(certificate);
    tls.composed.reset();
    return true;
}

bool AppTls::isTrusted(const QSslCertificate &certificate)
{
    return configuration().caCertificates().contains(certificate);
}

qsizetype AppTls::reloadDeploymentRoots()
{
    QList<QSslCertificate> roots = readDeploymentRoots();
    const qsizetype count = roots.size();
    auto &tls = state();
    QMutexLocker lock(&tls.mutex);
    tls.deploymentRoots = std::move(roots);
    tls.composed.reset();
    return count;
}

const char *isrgRootX2Pem()
{
    return "-----BEGIN CERTIFICATE-----\n"
           "MIICGzCCAaGgAwIBAgIQQdKd0XLq7qeAwSxs6S+HUjAKBggqhkjOPQQDAzBPMQsw\n"
           "CQYDVQQGEwJVUzEpMCcGA1UEChMgSW50ZXJuZXQgU2VjdXJpdHkgUmVzZWFyY2gg\n"
           "R3JvdXAxFTATBgNVBAMTDElTUkcgUm9vdCBYMjAeFw0yMDA5MDQwMDAwMDBaFw00\n"
           "MDA5MTcxNjAwMDBaME8xCzAJBgNVBAYTAlVTMSkwJwYDVQQKEyBJbnRlcm5ldCBT\n"
           "ZWN1cml0eSBSZXNlYXJjaCBHcm91cDEVMBMGA1UEAxMMSVNSRyBSb290IFgyMHYw\n"
           "EAYHKoZIzj0CAQYFK4EEACIDYgAEzZvVn4CDCuwJSvMWSj5cz3es3mcFDR0HttwW\n"
           "+1qLFNvicWDEukWVEYmO6gbf9yoWHKS5xcUy4APgHoIYOIvXRdgKam7mAHf7AlF9\n"
           "ItgKbppbd9/w+kHsOdx1ymgHDB/qo0IwQDAOBgNVHQ8BAf8EBAMCAQYwDwYDVR0T\n"
           "AQH/BAUwAwEB/zAdBgNVHQ4EFgQUfEKWrt5LSDv6kviejM9ti6lyN5UwCgYIKoZI\n"
           "zj0EAwMDaAAwZQIwe3lORlCEwkSHRhtFcP9Ymd70/aTSVaYgLXTWNLxBo1BfASdW\n"
           "tL4ndQavEi51mI38AjEAi/V3bNTIZargCyzuFJ0nN6T5U6VR5CmD1/iQMVtCnwr1\n"
           "/q4AaOeMSQ+2b1tbFfLn\n"
           "-----END CERTIFICATE-----\n";
}

void trustExtraRootCertificate()
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(QByteArray(isrgRootX2Pem()), QSsl::Pem);
    if (certificates.isEmpty() || certificates.first().isNull())
        throw std::runtime_error("the extra root certificate cannot be read");
    AppTls::addTrustedRoot(certificates.first(), kIsrgRootX2SubjectHash);
}

}  // namespace mirrow::app
