#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/navigation/dialog_presenter.h"
#include "splash_dependencies.h"

namespace mirrow::app {

struct ReacquireOptions {
    // No overlay and no dialogs (the retry timer, resume, the connect button).
    bool silent = false;
    // "host_get" reloads on the current identity; false is "brain_reset", which returns to the defaults.
    bool hostGet = true;
    std::optional<QString> extraMessage;
};

// A reacquisition is running; every other one returns at once meanwhile.
bool reacquireBusy();

// Runs host discovery again and reloads what depends on the host. Needs the root navigator's page;
// without one nothing happens.
QCoro::Task<> reacquireHost(SplashDependencies deps, ReacquireOptions options = {});

struct HostFailedOptions {
    std::optional<QString> extraMessage;
    // First wait up to about 20 s for a network; when one comes, retry silently instead of the dialog.
    bool waitForNetwork = false;
};

// Lists discovery's failures in a dialog; after a connection failure in helper mode it offers the
// network repair and tries again. Nothing for no failures.
QCoro::Task<> showHostFailedDialog(SplashDependencies deps, QList<QJsonObject> failures,
                                   HostFailedOptions options = {});

// Network checks: up to `checks` looks, `interval` apart; true as soon as one sees a network.
QCoro::Task<bool> waitForNetwork(int checks = 10, std::chrono::milliseconds interval = std::chrono::seconds(2));
// The connectivity plug-in reports some network (true when there is no plug-in to ask).
QCoro::Task<bool> isNetworkPresent();

// A failure map came from not reaching the host at all (the connection, not the service's answer).
bool isConnectionFailure(const QJsonObject &failure);

// Restarts the home screen's retry timer: every `interval` while no host is confirmed, a silent
// reacquisition; it stops itself once a host is confirmed. `timer` is the home state's slot.
void startHostRetryTimer(SplashDependencies deps, QPointer<QTimer> &timer, QObject *owner,
                         std::chrono::milliseconds interval = std::chrono::seconds(60));

// The result dialogs of a reload, by mode ("host_get" or "brain_reset").
DialogRequest reloadSuccessDialog(const QString &mode);
DialogRequest reloadFailedDialog(const QString &mode);

}  // namespace mirrow::app
