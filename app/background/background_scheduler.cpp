#include "background_scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "core/service_locator.h"
#include "core/deployment_settings.h"
#include "core/guarded_scope.h"
#include "core/logs/caught.h"

namespace mirrow::app {
namespace {

// How long the program's end waits for a running job to stop before it leaves the thread to the process.
constexpr unsigned long kShutdownWaitMs = 2000;
// After the job, how often its thread looks whether what the job started has ended, and how long it waits
// for that at most (a request's own deadline is shorter).
constexpr int kSettlePollMs = 50;
constexpr qint64 kSettleLimitMs = 60'000;

}  // namespace

BackgroundJobThread::BackgroundJobThread(BackgroundJobEntry &entry, QString taskId, QObject *parent)
    : QThread(parent), m_entry(&entry), m_taskId(std::move(taskId))
{
    setObjectName(QStringLiteral("background-job"));
}

void BackgroundJobThread::run()
{
    {
        QObject context;
        QElapsedTimer sinceDone;
        const auto job = [](BackgroundJobThread *thread, QElapsedTimer *done) -> QCoro::Task<> {
            // Built before the co_await: GCC 12 destroys a braced temporary there twice.
            BackgroundFetchTask task{thread->m_taskId, false};
            try {
                co_await thread->m_entry(std::move(task));
            } catch (...) {
                logCaught(QStringLiteral("Running a background job"));
                thread->m_failed = true;
            }
            thread->m_jobDone = true;
            done->start();
        };
        QTimer::singleShot(0, &context, [this, job, &sinceDone] { detach(job(this, &sinceDone)); });
        // What the job started without waiting for (the loads a configuration it applied sets off) ends
        // before the thread does, so the job's services and their network threads go with it.
        QTimer settle;
        settle.setInterval(kSettlePollMs);
        connect(&settle, &QTimer::timeout, &context, [this, &sinceDone] {
            if (m_jobDone && (detachedTasksRunning() == 0 || sinceDone.hasExpired(kSettleLimitMs)))
                exit(0);
        });
        settle.start();
        exec();
    }
    // The context's services end here, on their own thread, while it can still run their deferred deletions.
    ServiceLocator::instance().reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::chrono::milliseconds BackgroundScheduler::configuredPeriod()
{
    return DeploymentSettings::period(QStringLiteral("background/jobPeriodMs"), kDefaultPeriod, kShortestPeriod);
}

BackgroundScheduler::BackgroundScheduler(BackgroundJobEntry &entry, QObject *parent, std::chrono::milliseconds period)
    : QObject(parent), m_entry(&entry)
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
    auto *thread = new BackgroundJobThread(*m_entry, QStringLiteral("background-%1").arg(m_runs), this);
    m_thread = thread;
    connect(thread, &QThread::finished, this, [this, thread] {
        emit jobFinished(thread->failed());
        thread->deleteLater();
    });
    thread->start(QThread::LowPriority);
    return true;
}

}  // namespace mirrow::app
