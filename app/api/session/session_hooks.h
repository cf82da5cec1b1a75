#pragma once

#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace mirrow::app {

class UserModel;

// What the session reaches in subsystems that build on it. Each entry has a default that does nothing (or
// reads what already exists), so the session works before the feature behind it is there; the feature
// replaces its entry when it starts. All run on the UI thread.
struct SessionHooks {
    // Whether the tunnel is up. Default: false.
    std::function<bool()> tunnelUp;
    // Whether the host runs the privileged-helper back-end. Default: true; the composition root points it
    // at the VPN layer's back-end rule.
    std::function<bool()> helperMode;
    // Switches the tunnel off; completes when it is down. Default: completes at once.
    std::function<QCoro::Task<>()> turnOff;
    // Sends the installed session to the host ("set_token"). Default: nothing.
    std::function<void()> pushToken;
    // The per-user refreshes that setSession starts without waiting: check-in counters and in-app
    // messages. Default: nothing.
    std::function<void(UserModel &)> refreshCheckInStatus;
    std::function<void(UserModel &)> refreshInAppMessages;
    // What a new user kind changes elsewhere: the menus and the content placements. Default: nothing.
    std::function<void()> loadMenusFromConfig;
    std::function<void()> rotateAllPlacements;
    // Empties the app's one store model at sign-out and account deletion.
    std::function<void()> resetStoreModel;

    static SessionHooks defaults();
};

SessionHooks &sessionHooks();

}  // namespace mirrow::app
