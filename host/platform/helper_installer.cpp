/*
 * Runs the bundle's install script in a child process, either directly or through the privilege
 * program, and turns its ending into one outcome for the caller. The settings supply the paths and
 * the two argument lists; install() checks the files, decides whether to elevate, then starts the
 * process and returns without waiting. A failed start, a finished process and the time limit can
 * each end the run, and they share one callback that the first of them uses up. Problems found
 * before a process exists are reported through deliverLater().
 */
#include "helper_installer.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <memory>

namespace mirrow::host::platform {
namespace {

// pkexec's own exit codes: the user dismissed the dialog, or was not authorised.
constexpr int kConsentDismissed = 126;
constexpr int kNotAuthorized = 127;
// The script copies a small file and runs three service-manager commands; anything longer is stuck.
constexpr int kScriptLimitMs = 5 * 60 * 1000;
// What the script may say on its error output before the rest is dropped.
constexpr qint64 kErrorTextCap = 16 * 1024;

using Outcome = std::optional<HelperInstallFailure>;

HelperInstallFailure installFailure(const QString &detail) { return {HelperInstallFailure::Stage::Install, detail}; }

void deliverLater(QObject *context, HelperInstallDone done, Outcome outcome)
{
    // The queued connection posts the call to the event loop of the context's thread even when the
    // caller is on that thread, so `done` does not run inside install(). Qt drops the call if the
    // context is destroyed first.
    QMetaObject::invokeMethod(context, [done = std::move(done), outcome] { done(outcome); }, Qt::QueuedConnection);
}

}  // namespace

QString HelperInstallerSettings::underRoot(const QString &folder) const
{
    // An empty root counts as "/". With root "/tmp/t" the folder "/etc/systemd/system" becomes
    // "/tmp/t/etc/systemd/system": cleanPath() folds the double slash left by the join.
    const QString root = QDir::cleanPath(installRoot.isEmpty() ? QStringLiteral("/") : installRoot);
    return root == QLatin1String("/") ? QDir::cleanPath(folder) : QDir::cleanPath(root + QLatin1Char('/') + folder);
}

QString HelperInstallerSettings::destination() const
{
    const QString copy = QDir(underRoot(programFolder)).filePath(serviceName);
    if (QFileInfo::exists(copy))
        return copy;
    // With uid 1000 the name ends in client-1000.conf. This path is returned without a look at the
    // disk, so the caller still has to check that the file exists.
    return QDir(underRoot(unitFolder))
        .filePath(QStringLiteral("%1.socket.d/client-%2.conf").arg(serviceName, QString::number(clientUid)));
}

QStringList HelperInstallerSettings::privilegedArguments() const
{
    return {QStringLiteral("--helper"), source, QStringLiteral("--name"), serviceName, QStringLiteral("--client-uid"),
            QString::number(clientUid)};
}

QStringList HelperInstallerSettings::scriptArguments() const
{
    const QString root = installRoot.isEmpty() ? QStringLiteral("/") : installRoot;
    // The folders go as they were set, not through underRoot(); the root travels separately under
    // --root.
    return privilegedArguments() + QStringList{QStringLiteral("--program-dir"),      programFolder,
                                               QStringLiteral("--socket-dir"),       socketFolder,
                                               QStringLiteral("--unit-dir"),         unitFolder,
                                               QStringLiteral("--package-unit-dir"), packagedUnitFolder,
                                               QStringLiteral("--root"),             root,
                                               QStringLiteral("--systemctl"),        serviceManager};
}

bool BlessingInstaller::canWriteWithoutPrivilege(const QString &folder)
{
    // A folder not made yet is judged by its nearest existing ancestor: for /a/b/c where only /a
    // exists, /a is tested. The climb stops at the root, and a plain file in the way gives false
    // because nothing can be created below it.
    QFileInfo existing(folder);
    while (!existing.exists() && !existing.isRoot())
        existing = QFileInfo(existing.absolutePath());
    return existing.isDir() && ::access(QFile::encodeName(existing.absoluteFilePath()).constData(), W_OK) == 0;
}

void BlessingInstaller::install(const HelperInstallerSettings &settings, QObject *context, HelperInstallDone done)
{
    if (!QFileInfo(settings.source).isFile()) {
        deliverLater(context, std::move(done),
                     installFailure(QStringLiteral("the helper is missing from the bundle: %1").arg(settings.source)));
        return;
    }
    if (!QFileInfo(settings.script).isFile()) {
        deliverLater(context, std::move(done),
                     installFailure(QStringLiteral("the install script is missing from the bundle: %1").arg(settings.script)));
        return;
    }
    // One folder out of reach is enough to elevate, since a direct run may have to write to both.
    // Always skips the disk checks.
    const bool elevate = settings.elevation == Elevation::Always ||
                         !canWriteWithoutPrivilege(settings.underRoot(settings.programFolder)) ||
                         !canWriteWithoutPrivilege(settings.underRoot(settings.unitFolder));
    QString program = settings.script;
    QStringList arguments = settings.scriptArguments();
    if (elevate) {
        program = settings.privilegeProgram;
        if (!QFileInfo(program).isAbsolute() || !QFileInfo(program).isExecutable()) {
            deliverLater(context, std::move(done),
                         HelperInstallFailure{HelperInstallFailure::Stage::Authorization,
                                              QStringLiteral("no privilege program %1").arg(settings.privilegeProgram)});
            return;
        }
        // pkexec takes the program to run as its first argument, so the script's path leads and
        // the script's own options follow.
        arguments = QStringList{settings.script} + settings.privilegedArguments();
    }

    // The context owns the process, so destroying the context ends both the process and the chance
    // of a callback. Qt wants parent and child on one thread: call install() on the context's
    // thread.
    auto *process = new QProcess(context);
    auto finish = std::make_shared<HelperInstallDone>(std::move(done));
    auto answer = [process, finish](Outcome outcome) {
        if (!*finish)
            return;
        // The callback is taken out and the shared one cleared before the call, so a later ending
        // finds it empty and returns. The explicit null is needed because a moved-from
        // std::function may still hold something. deleteLater() is used because this can run
        // inside one of the process's own signals.
        HelperInstallDone callback = std::move(*finish);
        *finish = nullptr;
        process->deleteLater();
        callback(outcome);
    };
    QObject::connect(process, &QProcess::errorOccurred, context, [process, answer, elevate](QProcess::ProcessError error) {
        // Only a failed start has no finished signal after it. A crash raises both, and is left to
        // the finished handler so that its error output is read.
        if (error != QProcess::FailedToStart)
            return;
        answer(elevate ? HelperInstallFailure{HelperInstallFailure::Stage::Authorization, process->errorString()}
                       : installFailure(process->errorString()));
    });
    QObject::connect(process, &QProcess::finished, context,
                     [process, answer, elevate](int exitCode, QProcess::ExitStatus status) {
                         // The read channel is set to standard error below, so this takes the
                         // script's error text.
                         const QString errors = QString::fromLocal8Bit(process->read(kErrorTextCap)).trimmed();
                         // The exit code means something only after a normal exit, so that is
                         // tested first. Codes 126 and 127 count as a refusal only when elevated:
                         // a direct run ending in 127 without error text reports "the installation
                         // ended with code 127" as an Install failure.
                         if (status != QProcess::NormalExit)
                             answer(installFailure(QStringLiteral("the installation stopped unexpectedly")));
                         else if (exitCode == 0)
                             answer(std::nullopt);
                         else if (elevate && (exitCode == kConsentDismissed || exitCode == kNotAuthorized))
                             answer(HelperInstallFailure{HelperInstallFailure::Stage::Consent, errors});
                         else
                             answer(installFailure(errors.isEmpty()
                                                       ? QStringLiteral("the installation ended with code %1").arg(exitCode)
                                                       : errors));
                     });
    // A script that never ends would hold the installation (and every caller waiting on it) forever.
    QTimer::singleShot(kScriptLimitMs, process, [process, answer] {
        // kill() does not wait, so the caller is answered at once and a finished signal arriving
        // later is ignored. The timer is bound to the process and lapses when that is deleted.
        process->kill();
        answer(installFailure(QStringLiteral("the installation did not finish in time")));
    });
    // Program and arguments are passed separately with no shell between, so paths with spaces need
    // no quoting.
    process->setProgram(program);
    process->setArguments(arguments);
    // Only the error output is read (for the failure text); the script's progress lines are dropped.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setReadChannel(QProcess::StandardError);
    process->start();
}

}  // namespace mirrow::host::platform
