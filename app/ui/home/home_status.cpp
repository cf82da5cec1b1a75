/*
 * Turns the tunnel's flags into one status word, and that word into translation keys, with
 * functions that keep no state.
 */
#include "home_status.h"

namespace mirrow::app {

QString statusWordFor(const StatusInputs &inputs)
{
    if (!inputs.tunneled)
        return QString::fromLatin1(inputs.busy ? kStatusDisconnecting : kStatusDisconnected);
    // A failed check also reads "connected"; only a pending one without the controller's verdict
    // reads "connecting".
    if (!inputs.busy || inputs.helperMode)
        return QString::fromLatin1(inputs.isConnected || inputs.connected != Verification::Pending ? kStatusConnected : kStatusConnecting);
    return QString::fromLatin1(kStatusConnecting);
}

QStringList statusTextKeys(const QString &word, const QString &routeModeKey, const QString &routeScope)
{
    const QString prefix = word + QLatin1Char('_');
    return {prefix + routeModeKey, prefix + routeScope, word};
}

}  // namespace mirrow::app
