#include "background_scheduler.h"

#include "background_job.h"
#include "core/deployment_settings.h"
#include "core/guarded_scope.h"
#include "core/logs/caught.h"
#include "startup/notification_wiring.h"

namespace mirrow::app {
namespace {

// How long the program's end waits for a running job to stop before it leaves the thread to the process.
constexpr unsigned long kShutdownWaitMs = 2000;

}  // namespace

BackgroundJobThread::BackgroundJobThread(QString taskId, QObject *parent) : QThread(parent), m_taskId(std::move(taskId))
{
    setObjectName(QStringLiteral("background-job"));
}

void BackgroundJobThread::run()
{
    QObject context;
    // This thread's tables start empty: the job connects its own notifications.
    installNotificationWiring(NotificationContext::BackgroundJob);
    const auto job = [](BackgroundJobThread *thread) -> QCoro::Task<> {
        // Built before the co_await: GCC 12 destroys a braced temporary there twice.
        BackgroundFetchTask task{thread->m_taskId, false};
        std::function<void(const QString &)> finish;
        try {
            co_await backgroundFetchHeadlessTask(std::move(task), std::move(finish));
        } catch (...) {
            logCaught(QStringLiteral("Running a background job"));
            thread->m_failed = true;
        }
        thread->exit(0);
    };
    QTimer::singleShot(0, &context, [this, job] { detach(job(this)); });
    exec();
}

std::chrono::milliseconds BackgroundScheduler::configuredPeriod()
{
    bool ok = false;
    const qlonglong ms = DeploymentSettings::value(QStringLiteral("background/jobPeriodMs")).toLongLong(&ok);
    if (!ok || ms < kShortestPeriod.count())
        return kDefaultPeriod;
    return std::chrono::milliseconds(ms);
}

BackgroundScheduler::BackgroundScheduler(QObject *parent, std::chrono::milliseconds period) : QObject(parent)
{
    m_timer.setInterval(period);
    connect(&m_timer, &QTimer::timeout, this, [this] { runNow(); });
    m_timer.start();
}

BackgroundScheduler::~BackgroundScheduler()
{
    if (m_thread && m_thread->isRunning()) {
        m_thread->quit();
        if (!m_thread->wait(kShutdownWaitMs))
            m_thread->setParent(nullptr);  // still working: it ends with the process
    }
}

bool BackgroundScheduler::runNow()
{
    if (running())
        return false;
    ++m_runs;
    auto *thread = new BackgroundJobThread(QStringLiteral("background-%1").arg(m_runs), this);
    m_thread = thread;
    connect(thread, &QThread::finished, this, [this, thread] {
        emit jobFinished(thread->failed());
        thread->deleteLater();
    });
    thread->start(QThread::LowPriority);
    return true;
}

}  // namespace mirrow::app
