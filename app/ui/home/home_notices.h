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

// The pending-transaction record: purchase key to {"attempt", "transactionDate"}.
using PendingTransactions = QHash<QString, QHash<QString, qint64>>;
// Adds one attempt to the key's entry (made with `transactionDateMs`, else `nowMs`) and stores the record.
QCoro::Task<> recordPurchaseAttempt(PendingTransactions &record, QString key, std::optional<qint64> transactionDateMs,
                                    qint64 nowMs);
// The stored record; an unreadable one is empty.
QCoro::Task<PendingTransactions> readPendingTransactions();
void showPurchaseErrorDialog(QWidget *context, const std::optional<QString> &message);
void showCheckoutFailedDialog(QWidget *context, const QString &title, const QString &message);
void dismissPurchaseOverlay();

// The least handling of the store's purchase updates on the home screen: a pending one shows the purchase
// overlay, a failed one its error, and every other one ends the overlay.
QCoro::Task<> handlePurchaseUpdatesOnHome(std::shared_ptr<HomePageState> home, QList<platform::PurchaseUpdate> updates);

}  // namespace mirrow::app
