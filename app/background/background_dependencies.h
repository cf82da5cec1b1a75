#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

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
    BackgroundNotifications &notifications;
};

}  // namespace mirrow::app
