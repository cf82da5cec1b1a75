#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/in_app_purchase.h"

class QWidget;

namespace mirrow::app {

class HomePageState;

// What the home popup does with a notice text, given how often it was shown and the limit.
struct HomePopupDecision {
    bool show = false;
    // A new text: the count (and the "not show again" box) start again at zero.
    bool resetCount = false;
};
HomePopupDecision decideHomePopup(const QString &text, const QString &storedNotice, int count, int limit);

// The count after the popup closed: the limit when "not_show_again" was ticked, else one more.
int homePopupCountAfterClose(int count, int limit, bool notShowAgain);

// Whole days of plan left, truncated, for the expiry notice; none when no notice is due (not signed in,
// a "free" session, or more than a week left).
std::optional<qint64> expiryNoticeDays(bool signedIn, const QString &sessionType, qint64 remainingMs);

}  // namespace mirrow::app
