#include "helper_installer.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>

namespace mirrow::host::platform {
namespace {

// pkexec's own exit codes: the user dismissed the dialog, or was not authorised.
constexpr int kConsentDismissed = 126;
constexpr int kNotAuthorized = 127;

constexpr QFileDevice::Permissions kHelperPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

using Outcome = std::optional<HelperInstallFailure>;

HelperInstallFailure installFailure(const QString &detail) { return {HelperInstallFailure::Stage::Install, detail}; }

// Replaces the installed file in one step, so a running helper keeps its old file until it restarts.
Outcome copyHelper(const QString &source, const QString &destination)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return installFailure(QStringLiteral("cannot read %1: %2").arg(source, input.errorString()));
    if (!QDir().mkpath(QFileInfo(destination).absolutePath()))
        return installFailure(QStringLiteral("cannot create the folder of %1").arg(destination));
    QSaveFile output(destination);
    if (!output.open(QIODevice::WriteOnly) || output.write(input.readAll()) < 0 || !output.commit())
        return installFailure(QStringLiteral("cannot write %1: %2").arg(destination, output.errorString()));
    if (!QFile::setPermissions(destination, kHelperPermissions))
        return installFailure(QStringLiteral("cannot make %1 executable").arg(destination));
    return std::nullopt;
}

QString installTool()
{
    const QString tool = QStringLiteral("/usr/bin/install");
    return QFileInfo::exists(tool) ? tool : QStandardPaths::findExecutable(QStringLiteral("install"));
}

void deliverLater(QObject *context, HelperInstallDone done, Outcome outcome)
{
    QMetaObject::invokeMethod(context, [done = std::move(done), outcome] { done(outcome); }, Qt::QueuedConnection);
}

void copyInBackground(const HelperInstallerSettings &settings, QObject *context, HelperInstallDone done)
{
    auto *watcher = new QFutureWatcher<Outcome>(context);
    QObject::connect(watcher, &QFutureWatcher<Outcome>::finished, context, [watcher, done = std::move(done)] {
        const Outcome outcome = watcher->result();
        watcher->deleteLater();
        done(outcome);
    });
    watcher->setFuture(QtConcurrent::run(copyHelper, settings.source, settings.destination));
}

void copyWithPrivilege(const HelperInstallerSettings &settings, QObject *context, HelperInstallDone done)
{
    const QString program = QFileInfo(settings.privilegeProgram).isAbsolute()
                                ? settings.privilegeProgram
                                : QStandardPaths::findExecutable(settings.privilegeProgram);
    const QString tool = installTool();
    if (program.isEmpty() || !QFileInfo(program).isExecutable() || tool.isEmpty()) {
        deliverLater(context, std::move(done),
                     HelperInstallFailure{HelperInstallFailure::Stage::Authorization,
                                          QStringLiteral("no privilege program %1").arg(settings.privilegeProgram)});
        return;
    }
    auto *process = new QProcess(context);
    auto finish = std::make_shared<HelperInstallDone>(std::move(done));
    auto answer = [process, finish](Outcome outcome) {
        if (!*finish)
            return;
        HelperInstallDone callback = std::move(*finish);
        *finish = nullptr;
        process->deleteLater();
        callback(outcome);
    };
    QObject::connect(process, &QProcess::errorOccurred, context, [process, answer](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            answer(HelperInstallFailure{HelperInstallFailure::Stage::Authorization, process->errorString()});
    });
    QObject::connect(process, &QProcess::finished, context,
                     [process, answer](int exitCode, QProcess::ExitStatus status) {
                         const QString errors = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
                         if (status != QProcess::NormalExit)
                             answer(installFailure(QStringLiteral("the privileged copy stopped unexpectedly")));
                         else if (exitCode == 0)
                             answer(std::nullopt);
                         else if (exitCode == kConsentDismissed || exitCode == kNotAuthorized)
                             answer(HelperInstallFailure{HelperInstallFailure::Stage::Consent, errors});
                         else
                             answer(installFailure(errors.isEmpty() ? QStringLiteral("the copy ended with code %1")
                                                                          .arg(exitCode)
                                                                    : errors));
                     });
    // No shell: the paths travel as separate arguments, whatever they contain.
    process->setProgram(program);
    process->setArguments({tool, QStringLiteral("-D"), QStringLiteral("-m"), QStringLiteral("0755"), QStringLiteral("--"),
                           settings.source, settings.destination});
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start();
}

}  // namespace

bool BlessingInstaller::canWriteWithoutPrivilege(const QString &destination)
{
    QFileInfo folder(QFileInfo(destination).absolutePath());
    while (!folder.exists() && !folder.isRoot())
        folder = QFileInfo(folder.absolutePath());
    return folder.isDir() && ::access(QFile::encodeName(folder.absoluteFilePath()).constData(), W_OK) == 0;
}

void BlessingInstaller::install(const HelperInstallerSettings &settings, QObject *context, HelperInstallDone done)
{
    if (!QFileInfo(settings.source).isFile()) {
        deliverLater(context, std::move(done),
                     installFailure(QStringLiteral("the helper is missing from the bundle: %1").arg(settings.source)));
        return;
    }
    if (settings.elevation == Elevation::Always || !canWriteWithoutPrivilege(settings.destination))
        copyWithPrivilege(settings, context, std::move(done));
    else
        copyInBackground(settings, context, std::move(done));
}

}  // namespace mirrow::host::platform
