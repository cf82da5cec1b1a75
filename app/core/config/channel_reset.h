#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/navigation/dialog_presenter.h"
#include "core/navigation/root_view.h"

namespace mirrow::app {

// The one-time change of the install channel and source that the service orders through
// "app_reset_channel_and_source".
struct ChannelResetOrder {
    double days = 7;      // whole days since installation after which it applies
    bool force = false;   // the dialog closes only through its button
    bool silent = false;  // apply without asking even when the source changes
    QString channel;      // empty: keep
    QString source;       // empty: keep
};

// The order a configuration text holds; none for an absent, empty or malformed one (a "days" that is not a
// number included).
std::optional<ChannelResetOrder> channelResetOrder(const std::optional<QString> &value);

// Whole days (truncated) from `from` to `to`, in UTC.
qint64 wholeDaysBetween(const QDateTime &from, const QDateTime &to);

// The clock and how long the check waits for a screen; tests shorten both.
struct ChannelResetEnvironment {
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    std::chrono::milliseconds contextPoll{500};
    int contextPolls = 60;
};

// Applies the configured reset once the install is old enough: at once when the source does not change or
// the order is silent, else after the user confirms the dialog over `root`. Waits a while for a screen to be
// up, and does nothing without one. Ends quietly on a bad configuration value.
QCoro::Task<> checkChannelSourceReset(RootView &root, ChannelResetEnvironment environment = {});

// Sets and stores ("resetChannel", "resetSource") each non-empty value.
void applyChannelSourceReset(const QString &channel, const QString &source);

// The confirmation dialog; only its button closes a forced one.
DialogRequest channelSourceResetDialog(bool force);

// The dialog's answer: true applies the reset.
void onChannelSourceResetResult(const QVariant &result, const QString &channel, const QString &source);

}  // namespace mirrow::app
