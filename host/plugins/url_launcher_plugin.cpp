#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include "async/async_result.h"
#include "platform/platform_registry.h"
#include "platform/url_launcher.h"
#include "plugins.h"

namespace mirrow::host {
namespace {

// Web and mail addresses go to the desktop's default browser and mail client, through the desktop's opener
// (xdg-open). Qt only starts the opener and takes that for success; with no browser the opener ends at once
// with an error ("no method available"), so its end is waited for a moment: an error within that time is a
// failure the app tells the user about, an opener still running then has handed the address on.
class DesktopUrlLauncher final : public platform::UrlLauncher {
public:
    DesktopUrlLauncher(QString opener, std::chrono::milliseconds answerLimit)
        : m_opener(std::move(opener)), m_answerLimit(answerLimit)
    {
    }

    QCoro::Task<bool> canLaunch(const QUrl &url) override { co_return handled(url); }

    QCoro::Task<bool> launch(const QUrl &url) override
    {
        if (!handled(url))
            co_return false;
        if (m_opener.isEmpty())
            co_return QDesktopServices::openUrl(url);
        AsyncResult<bool> opened;
        // The opener outlives this call when it is still running at the limit: it deletes itself when it ends.
        auto *process = new QProcess;
        process->setProgram(m_opener);
        process->setArguments({url.toString(QUrl::FullyEncoded)});
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(process, &QProcess::finished, process, [process, opened](int code, QProcess::ExitStatus status) mutable {
            opened.resolve(status == QProcess::NormalExit && code == 0);
            process->deleteLater();
        });
        QObject::connect(process, &QProcess::errorOccurred, process, [process, opened](QProcess::ProcessError error) mutable {
            if (error != QProcess::FailedToStart)
                return;
            opened.resolve(false);
            process->deleteLater();
        });
        QTimer::singleShot(m_answerLimit, process, [opened]() mutable { opened.resolve(true); });
        process->start();
        co_return co_await opened;
    }

private:
    static bool handled(const QUrl &url)
    {
        const QString scheme = url.scheme().toLower();
        return url.isValid() &&
               (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
    }

    QString m_opener;
    std::chrono::milliseconds m_answerLimit;
};

}  // namespace

std::shared_ptr<platform::UrlLauncher> createUrlLauncher(const QString &opener, std::chrono::milliseconds answerLimit)
{
    return std::make_shared<DesktopUrlLauncher>(opener, answerLimit);
}

void registerUrlLauncher(engine::PluginRegistrar *)
{
    platform::registry().provide<platform::UrlLauncher>(
        createUrlLauncher(QStandardPaths::findExecutable(QStringLiteral("xdg-open")), kOpenerAnswerLimit));
}

}  // namespace mirrow::host
