#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "api/session/session_dependencies.h"
#include "config/config_refresh.h"

namespace mirrow::app {

// What the job's context is built from: its own core services, and the neighbours of its own session.
class BackgroundContext {
public:
    virtual ~BackgroundContext() = default;
    // Registers the context's core services (its locator, preferences, secure values, API client).
    virtual QCoro::Task<> startCoreServices() = 0;
    // The session's neighbours in a context without screens or a tunnel of its own.
    virtual SessionDependencies sessionDependencies() = 0;
};

// The local notifications of the job's own execution context.
class BackgroundNotifications {
public:
    virtual ~BackgroundNotifications() = default;
    // Sets up the notifications and schedules the configured ones.
    virtual QCoro::Task<> initNotifications() = 0;
    // Marks a stored notification as handled (its id).
    virtual QCoro::Task<> disableStoredNotification(QString id) = 0;
};

// Everything the background job takes from outside it. The composition root builds it inside the job's own
// execution context, which shares no memory with the UI's, and passes it to the job's entry; the references
// outlive the job.
struct BackgroundDependencies {
    BackgroundContext &context;
    BackgroundNotifications &notifications;
    // The job's context's configuration, whose applications start its notifications alone.
    ConfigRefresh &config;
};

}  // namespace mirrow::app
