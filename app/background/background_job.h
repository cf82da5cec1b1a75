#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "background_dependencies.h"

namespace mirrow::app {

class UserModel;

// The work the platform's schedulers run in an execution context of their own (its own thread, event loop
// and services; only the stored values are shared with the UI): the configuration refresh when due.

// A background-fetch run as the scheduler hands it over.
struct BackgroundFetchTask {
    QString taskId;
    bool timedOut = false;
};
// Runs the job unless the run timed out; `finish` is told the task id in both cases.
QCoro::Task<> backgroundFetchHeadlessTask(BackgroundDependencies deps, BackgroundFetchTask task,
                                          std::function<void(const QString &)> finish);

// The foreground-task service's handler; its repeat event starts the job ("foreground", interval option off).
struct ForegroundTaskHandler {
    std::function<void()> onStart;
    std::function<void()> onRepeatEvent;
    std::function<void()> onDestroy;
};
// The handler's jobs run with `deps`, which outlive it.
void foregroundTaskCallback(BackgroundDependencies deps);
// The handler foregroundTaskCallback installed in this execution context; none before.
std::optional<ForegroundTaskHandler> &foregroundTaskHandler();

// A push message delivered while the app is in the background.
struct PushMessage {
    std::optional<QVariantMap> notification;
    QVariantMap data;
};
QCoro::Task<> messagingBackgroundHandler(BackgroundDependencies deps, PushMessage message);

// Starts this context's services, hands the work to a UI context that answers in time, else refreshes the
// configuration itself when "nextConfig" has passed, trying the hosts of backgroundHostsToTry in turn.
// Failures of the service start-up raise.
QCoro::Task<> runBackgroundJob(BackgroundDependencies deps, QString source, bool setDefaultInterval = true);

// The hosts the job asks, in order and without repeats: the current base URL, an admin's saved "host",
// then the saved hosts.
QStringList backgroundHostsToTry(const QString &baseUrl, const std::optional<QString> &adminHost,
                                 const QStringList &savedHosts);

// Records the run under "<source>LastRun" and logs "scheduled_process_run".
QCoro::Task<> logBackgroundRun(QString source, QString mode);
// The "last_run" text of a stored run time: cut before the three characters before its first ".".
QString lastRunText(const QString &previous);

}  // namespace mirrow::app
