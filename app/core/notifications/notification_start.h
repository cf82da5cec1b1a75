#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

struct InitNotificationsOptions {
    // Initialises even before the privacy policy was agreed.
    bool force = false;
};

// Once per run: when the user agreed to the privacy policy (or `force`), readies the local-notification
// service (the desktop's permission is asked where the platform asks) and remembers that it worked; a
// failure is swallowed and a later call tries again. Does nothing once it succeeded. Never raises.
QCoro::Task<> initNotifications(InitNotificationsOptions options = {});

// What a notification the user opens leads to. The desktop never starts the program from a notification,
// so there is no launch to look at: this makes every notification the user opens during the run open its
// link (as an outside link) and log "notification_click". Subscribes once; needs a ready service.
void handleNotificationLaunch();

// A notification opened with `payload`: its non-empty payload opens as an outside link.
void onNotificationTapped(const QString &payload);

// Whether initNotifications has succeeded in this run; resets it (tests).
bool notificationsReady();
void resetNotificationsForTests();

}  // namespace mirrow::app
