#pragma once

#include <QString>
#include <QStringList>

#include "vpn/verification.h"

namespace mirrow::app {

// The four words the connect button and the status line follow.
inline constexpr const char *kStatusConnected = "connected";
inline constexpr const char *kStatusConnecting = "connecting";
inline constexpr const char *kStatusDisconnecting = "disconnecting";
inline constexpr const char *kStatusDisconnected = "disconnected";

// What the status word is computed from.
struct StatusInputs {
    bool tunneled = false;
    Verification connected = Verification::Pending;
    // The controller's own verdict (verified too when a failed probe switches the tunnel off).
    bool isConnected = false;
    // A connect or disconnect attempt of the screen runs.
    bool busy = false;
    bool helperMode = true;
};

// The status word: a tunnel that is down is "disconnecting" during an attempt, else "disconnected"; a tunnel
// that is up reads "connected" once the controller says so (in helper mode also during an attempt), and
// "connecting" while it is not verified or a packet-tunnel attempt still runs.
QString statusWordFor(const StatusInputs &inputs);

// The keys the status line tries, most specific first: word_modeKey, word_scope, word.
QStringList statusTextKeys(const QString &word, const QString &routeModeKey, const QString &routeScope);

}  // namespace mirrow::app
