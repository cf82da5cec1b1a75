#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>

#include "background_job.h"

namespace mirrow::app {

// What a job's thread runs, in the thread: the composition root's entry, which builds the job's dependencies
// in that execution context and runs the task with them.
using BackgroundJobEntry = QCoro::Task<>(BackgroundFetchTask task);

// One background job in an execution context of its own: a thread with its own event loop, service
// locator and stores, which shares only the stored preferences and secure values with the UI. The thread
// ends when the job has.
class BackgroundJobThread : public QThread {
    Q_OBJECT
public:
    BackgroundJobThread(BackgroundJobEntry &entry, QString taskId, QObject *parent = nullptr);

    // Whether the job raised (its services could not start).
    bool failed() const { return m_failed; }
    const QString &taskId() const { return m_taskId; }

protected:
    void run() override;

private:
    BackgroundJobEntry *m_entry;
    QString m_taskId;
    std::atomic<bool> m_failed{false};
    bool m_jobDone = false;
};

// The desktop's stand-in for the platform's background-fetch scheduling: while the program runs, a timer
// starts one background job every period, never two at once. The job itself decides whether the
// configuration is due ("nextConfig").
class BackgroundScheduler : public QObject {
    Q_OBJECT
public:
    // The UI context refreshes on its own every 15 minutes at most; the job is its fallback.
    static constexpr std::chrono::minutes kDefaultPeriod{15};

    // The deployment setting "background/jobPeriodMs" shortens or lengthens the period (test runs and soak
    // runs see many jobs in minutes); anything unset, unreadable or below kShortestPeriod keeps the default.
    static constexpr std::chrono::milliseconds kShortestPeriod{100};
    static std::chrono::milliseconds configuredPeriod();

    explicit BackgroundScheduler(BackgroundJobEntry &entry, QObject *parent = nullptr,
                                 std::chrono::milliseconds period = kDefaultPeriod);
    ~BackgroundScheduler() override;

    // Starts a job now unless one runs; false when one was running.
    bool runNow();
    bool running() const { return m_thread && m_thread->isRunning(); }
    int runsStarted() const { return m_runs; }
    QTimer *timer() { return &m_timer; }

signals:
    void jobFinished(bool failed);

private:
    BackgroundJobEntry *m_entry;
    QTimer m_timer;
    QPointer<BackgroundJobThread> m_thread;
    int m_runs = 0;
};

}  // namespace mirrow::app
