#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "method_call.h"

namespace mirrow::app {

class Navigation;

using namespace std::chrono_literals;

// The downloaded package: the installer and its detached signature beside it ("<installer>.sig").
struct DownloadedInstaller {
    QString path;
    QString signaturePath() const { return path + QStringLiteral(".sig"); }
};

// A failed step of the update; `key` is the translation key the dialog shows.
class UpdateFailure : public std::runtime_error {
public:
    UpdateFailure(QString key, const QString &detail);
    const QString &key() const { return m_key; }

private:
    QString m_key;
};

struct InstallerLimits {
    // Far above any installer package; a server that sends more is not sending one.
    qint64 maxPackageBytes = 512LL * 1024 * 1024;
    // A raw RSA signature is the key's size: 512 bytes for 4096 bits.
    qint64 maxSignatureBytes = 16 * 1024;
    // A transfer that sends nothing for this long has stalled.
    std::chrono::milliseconds stallLimit = 60s;
    // Even a slow line fetches the largest package within this.
    std::chrono::milliseconds deadline = 30min;
};

// Downloads `url` into a fresh temporary file (never an existing one) and `url` + ".sig" beside it.
// `progress` receives received and total bytes; a total of -1 means the server sent no length. Raises
// UpdateFailure("update_ota_download_error") when the package does not arrive and
// UpdateFailure("update_ota_install_error") when its signature does not (the host would refuse it); what was
// written is removed.
QCoro::Task<DownloadedInstaller> downloadInstaller(QString url, std::function<void(qint64, qint64)> progress,
                                                   InstallerLimits limits = {});

// Hands the package to the host's update channel; raises UpdateFailure("update_ota_install_error") for an
// error reply or any failure.
QCoro::Task<> installUpdate(QString path);

// The host call behind installUpdate: the engine's update channel unless a test replaces it.
using InstallCall = std::function<QCoro::Task<engine::MethodResult>(const QString &method, const QVariant &arguments)>;
void setInstallCall(InstallCall call);

// The state of the download dialog and its one task: download, then install.
class UpdateDownload : public QObject {
    Q_OBJECT
public:
    // After this long the dialog also offers the download page.
    static constexpr auto kPageDelay = 30s;

    // `pageDelay`: how long the download runs before the download page is offered too.
    explicit UpdateDownload(QString address, QObject *parent = nullptr,
                            std::chrono::milliseconds pageDelay = kPageDelay);
    ~UpdateDownload() override;

    // The page timer runs from construction; this starts the download and install.
    void start();
    QCoro::Task<> downloadAndInstallUpdate();

    const QString &address() const { return m_address; }
    double percent() const { return m_percent; }
    const std::optional<QString> &messageKey() const { return m_messageKey; }
    bool failed() const { return m_failed; }
    bool pageTimerRunning() const { return m_pageTimer.isActive(); }
    // True once, after the first failure: the view opens the download page then.
    bool takeOpenPageOnce();
    // The view's "web_download" action and the failure's own page opening, through the view's navigation.
    void openDownloadPage(const Navigation *navigation) const;

signals:
    void changed();

private:
    void fail(const QString &key);

    QString m_address;
    double m_percent = 0;
    std::optional<QString> m_messageKey;
    std::optional<bool> m_openPageOnce;
    bool m_failed = false;
    QTimer m_pageTimer;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace mirrow::app
