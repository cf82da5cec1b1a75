/*
 * Fetches an update package and its detached signature into the temporary folder, hands the
 * package's path to the host, and keeps the progress and outcome for a view. UpdateDownload::start
 * runs downloadInstaller and then installUpdate as one detached task. Both report expected trouble
 * as UpdateFailure, whose key becomes the message the view reads after changed().
 */
#include "update_download.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTemporaryFile>
#include <algorithm>

#include "core/app_engine.h"
#include "core/guarded_scope.h"
#include "core/logs/app_log.h"
#include "core/navigation/links.h"
#include "async/async_result.h"
#include "core/logs/caught.h"
#include "engine.h"
#include "method_channel.h"

namespace mirrow::app {
namespace {

constexpr QLatin1StringView kUpdateChannelName{"com.quenlark.app/inAppUpdate"};
constexpr QLatin1StringView kInstallMethod{"inAppUpdate"};
const QString kDownloadError = QStringLiteral("update_ota_download_error");
const QString kInstallError = QStringLiteral("update_ota_install_error");
const QString kTempFolderError = QStringLiteral("update_ota_error");

// Empty until setInstallCall fills it; installUpdate uses engineInstallCall while it is empty.
InstallCall &installCallSlot()
{
    static InstallCall call;
    return call;
}

// A missing engine or messenger comes back as an error reply, so installUpdate treats it like a
// refusal by the host.
QCoro::Task<engine::MethodResult> engineInstallCall(const QString &method, const QVariant &arguments)
{
    engine::Engine *host = AppEngine::get();
    if (!host || !host->messenger)
        co_return engine::MethodResult::error(QStringLiteral("unavailable"), QStringLiteral("no host"));
    const engine::MethodChannel channel(host->messenger, QString(kUpdateChannelName));
    co_return co_await channel.invoke(method, arguments);
}

// Streams one GET into `file` (already open), at most `maxBytes`, within the limits. Returns the failure's
// text, empty on success.
QCoro::Task<QString> fetchInto(QNetworkAccessManager &network, const QString &url, QFile &file, qint64 maxBytes,
                               const InstallerLimits &limits, std::function<void(qint64, qint64)> progress)
{
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(static_cast<int>(limits.stallLimit.count()));
    QNetworkReply *reply = network.get(request);
    QString failure;
    qint64 written = 0;
    // Runs on every readyRead and once more after the end. Once a failure is set, later chunks are
    // dropped and the first reason stays.
    const auto drain = [&] {
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty() || !failure.isEmpty())
            return;
        // Checked before writing, so the file never exceeds the limit: with a limit of 16384 and
        // 16000 written, a chunk of 500 is refused whole, while one of 384 still fits.
        if (written + chunk.size() > maxBytes) {
            failure = QStringLiteral("larger than %1 bytes").arg(maxBytes);
            reply->abort();
            return;
        }
        if (file.write(chunk) != chunk.size()) {
            failure = file.errorString();
            reply->abort();
            return;
        }
        written += chunk.size();
    };
    QObject::connect(reply, &QIODevice::readyRead, reply, drain);
    if (progress) {
        // Qt fills in the total once a reply without a length has ended; that is no length the server gave.
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [progress, reply](qint64 received, qint64 total) {
            const bool announced = reply->header(QNetworkRequest::ContentLengthHeader).isValid();
            progress(received, announced && total > 0 ? total : -1);
        });
    }
    // The transfer timeout starts over whenever bytes move, so a trickling server would never trip
    // it; this timer bounds the whole fetch.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [&failure, reply] {
        failure = QStringLiteral("not done in time");
        reply->abort();
    });
    AsyncEvent finished;
    // The event is set from a later turn of the event loop, so the code after the wait does not
    // run inside the reply's own signal, which abort() can raise in the middle of drain.
    QObject::connect(reply, &QNetworkReply::finished, reply, [finished]() mutable {
        QTimer::singleShot(0, [finished]() mutable { finished.set(); });
    });
    deadline.start(limits.deadline);
    co_await finished;
    deadline.stop();
    // Picks up bytes that are still buffered in the reply.
    drain();
    // The reply lives on until deleteLater takes effect, while its handlers refer to this
    // coroutine's locals, so they are cut off first.
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    // A reason set above wins over the reply's error, which after abort() would only say that the
    // operation was cancelled.
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = reply->errorString();
    // A reply without an HTTP status reads as 0 and fails here as well.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (failure.isEmpty() && (status < 200 || status > 299))
        failure = QStringLiteral("HTTP status %1").arg(status);
    reply->deleteLater();
    // Writes are buffered, so a full disk may show only at this point.
    if (failure.isEmpty() && !file.flush())
        failure = file.errorString();
    co_return failure;
}

}  // namespace

// The base is built first and copies the key into its text; only then is the key moved into the
// member.
UpdateFailure::UpdateFailure(QString key, const QString &detail)
    : std::runtime_error((key + QStringLiteral(": ") + detail).toStdString()), m_key(std::move(key))
{
}

QCoro::Task<DownloadedInstaller> downloadInstaller(QString url, std::function<void(qint64, qint64)> progress,
                                                   InstallerLimits limits)
{
    // A fresh name for every download: nothing already in the shared temporary folder is written through.
    // Both files are the user's only (0600), like every other file the program keeps.
    QTemporaryFile package(QDir::tempPath() + QStringLiteral("/mirrow-update-XXXXXX.pkg"));
    if (!package.open())
        throw UpdateFailure(kTempFolderError, package.errorString());
    DownloadedInstaller installer{package.fileName()};
    QFile signature(installer.signaturePath());
    // NewOnly makes the open fail if a file of that name already exists.
    if (!signature.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        throw UpdateFailure(kTempFolderError, signature.errorString());
    }
    QNetworkAccessManager network;
    QString failure = co_await fetchInto(network, url, package, limits.maxPackageBytes, limits, progress);
    if (failure.isEmpty()) {
        // The host installs only a package whose detached signature lies beside it.
        const QUrl packageUrl(url);
        // The suffix goes on the path, not on the whole address, so a query stays behind it:
        // "a.pkg?v=2" becomes "a.pkg.sig?v=2".
        QUrl signatureUrl = packageUrl;
        signatureUrl.setPath(packageUrl.path() + QStringLiteral(".sig"));
        const QString signatureAddress = signatureUrl.toString();
        // With an empty function fetchInto connects no progress handler, so the small signature
        // does not send the percentage back after the package reached its end.
        const std::function<void(qint64, qint64)> noProgress;
        failure = co_await fetchInto(network, signatureAddress, signature, limits.maxSignatureBytes, limits, noProgress);
        if (failure.isEmpty() && signature.size() == 0)
            failure = QStringLiteral("empty signature");
        if (!failure.isEmpty()) {
            // Without its signature the host would refuse the package: this is the install's failure.
            signature.close();
            signature.remove();
            throw UpdateFailure(kInstallError, QStringLiteral("signature: ") + failure);
        }
    }
    signature.close();
    // Only a failed package fetch arrives here with a failure. The signature is a plain QFile and
    // must be removed by hand; the temporary package removes itself on the way out.
    if (!failure.isEmpty()) {
        signature.remove();
        throw UpdateFailure(kDownloadError, failure);
    }
    package.setAutoRemove(false);
    co_return installer;
}

void setInstallCall(InstallCall call) { installCallSlot() = std::move(call); }

QCoro::Task<> installUpdate(QString path)
{
    // A copy is held through the wait, so replacing the slot meanwhile cannot destroy the function
    // whose coroutine is still running.
    const InstallCall call = installCallSlot() ? installCallSlot() : InstallCall(engineInstallCall);
    QVariantMap arguments;
    arguments.insert(QString::fromLatin1("installerPath"), path);
    const QString method(kInstallMethod);
    engine::MethodResult reply;
    try {
        reply = co_await call(method, arguments);
    } catch (const std::exception &error) {
        throw UpdateFailure(kInstallError, QString::fromUtf8(error.what()));
    }
    if (!reply.isSuccess())
        throw UpdateFailure(kInstallError, reply.errorCode + QLatin1Char(' ') + reply.errorMessage);
}

UpdateDownload::UpdateDownload(QString address, QObject *parent, std::chrono::milliseconds pageDelay)
    : QObject(parent), m_address(std::move(address))
{
    m_pageTimer.setSingleShot(true);
    // Its expiry only shows the download page's button.
    connect(&m_pageTimer, &QTimer::timeout, this, &UpdateDownload::changed);
    m_pageTimer.start(pageDelay);
}

UpdateDownload::~UpdateDownload() { m_pageTimer.stop(); }

void UpdateDownload::start()
{
    // A retry clears only this flag. The last message stays, and so does the used-up page opening,
    // so a second failure does not open the page again.
    m_failed = false;
    detach(downloadAndInstallUpdate());
}

QCoro::Task<> UpdateDownload::downloadAndInstallUpdate()
{
    // The task is not cancelled with the dialog: every step after a wait checks that the state still exists.
    const std::weak_ptr<int> alive = m_alive;
    // A QPointer clears only in QObject's destructor, after this class's members are gone; m_alive
    // is declared last and therefore expires first.
    QPointer<UpdateDownload> self(this);
    try {
        // Named before the awaits: GCC 12 mishandles temporaries with destructors inside a co_await.
        const std::function<void(qint64, qint64)> progress = [self, alive](qint64 received, qint64 total) {
            if (alive.expired() || !self || total <= 0)
                return;
            // 3 MB of 12 MB gives 25; the clamp holds the value at 100 if more arrives than was
            // announced.
            self->m_percent = std::clamp(100.0 * static_cast<double>(received) / static_cast<double>(total), 0.0, 100.0);
            emit self->changed();
        };
        const QString address = m_address;
        const DownloadedInstaller installer = co_await downloadInstaller(address, progress);
        // Uses only locals, so the install goes ahead even if this object was destroyed during the
        // download.
        co_await installUpdate(installer.path);
    } catch (const UpdateFailure &failure) {
        debugLog(QStringLiteral("Update failed: ") + QString::fromUtf8(failure.what()));
        if (!alive.expired() && self)
            self->fail(failure.key());
    } catch (...) {
        logCaught(QStringLiteral("Downloading and installing the update"));
        if (!alive.expired() && self)
            self->fail(kInstallError);
    }
}

void UpdateDownload::fail(const QString &key)
{
    m_pageTimer.stop();
    // Tests whether a value is present, not whether it is true: empty means no failure yet, true
    // means the page is still to be opened, false means that was already taken.
    if (!m_openPageOnce)
        m_openPageOnce = true;
    m_messageKey = key;
    m_failed = true;
    emit changed();
}

bool UpdateDownload::takeOpenPageOnce()
{
    // Both empty and false give false here.
    if (m_openPageOnce != true)
        return false;
    m_openPageOnce = false;
    return true;
}

void UpdateDownload::openDownloadPage(const Navigation *navigation) const
{
    // The address is a parameter, so the coroutine keeps its own copy; a capture would die with
    // the temporary lambda at the first wait.
    detach([](const Navigation *through, QString address) -> QCoro::Task<> {
        const LaunchOptions options{.type = QStringLiteral("launch_url_update"), .trust = LinkTrust::Service};
        co_await launchExternal(through, address, options);
    }(navigation, m_address));
}

}  // namespace mirrow::app
