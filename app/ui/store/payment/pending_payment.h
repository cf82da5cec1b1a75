#pragma once

#include <QObject>
#include <QMap>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/access/access.h"
#include "core/timing/second_countdown.h"

namespace mirrow::app {

// The order a payment-pending page follows, as the route's parameters give it.
struct PendingPayment {
    std::optional<QString> payUrl;
    std::optional<QString> oid;
    // Lower case.
    std::optional<QString> method;
    // For "usdt" in millionths of the coin.
    qint64 amount = 0;
    // Minutes to pay, as the pay reply gave them; none shows no countdown.
    std::optional<qint64> expire;
    // Milliseconds since the epoch.
    qint64 expiresAt = 0;
    bool showQr = false;
    // The order this payment upgrades.
    std::optional<QString> fromOid;
    std::optional<Access> currentOrder;
    std::optional<Access> upgradeOrder;

    // "qr_code" when the address shows as a QR code, else "pending": the instruction texts' mode.
    QString mode() const { return showQr ? QStringLiteral("qr_code") : QStringLiteral("pending"); }
};

// Without an "expire" the service holds an order this long.
constexpr qint64 kDefaultPaymentMinutes = 5;

// The page's order from the "paymentPending" parameters, at `nowMs`.
PendingPayment initPaymentPendingPage(const QVariantMap &parameters, qint64 nowMs);

// "payment_inquiry_link" with the order id filled in; empty when the configuration has none.
QString paymentInquiryLink(const std::optional<QString> &oid);

// Follows a pending order until it is paid, refused, timed out or the time to pay ran out: a tick a second,
// a query whenever the whole seconds left are a multiple of five, and one last query at the deadline that
// decides the result. Every answer after the result, or after the page went, is dropped.
class OrderPolling : public QObject {
    Q_OBJECT
public:
    struct Services {
        // Milliseconds since the epoch.
        std::function<qint64()> now;
        // The order query: "order" (and "upgrade") of the service's answer; empty when it failed.
        std::function<QCoro::Task<QMap<QString, Access>>(QString oid)> fetchOrder;
        // A paid order: the user's status and accesses follow.
        std::function<void()> refreshAfterPayment;
        std::function<void(QString event, QVariantMap params)> logEvent;
        std::function<void(QVariantMap params)> logAttribution;
    };

    OrderPolling(PendingPayment payment, Services services, QObject *parent = nullptr);

    const PendingPayment &payment() const { return m_payment; }
    qint64 remainingMs() const { return m_remainingMs; }
    bool running() const { return m_countdown.running() || m_pastDeadline.isActive(); }
    bool ended() const { return m_ended; }
    QString inquiryLink() const { return paymentInquiryLink(orderToQuery()); }

    // (Re)starts the second ticks.
    void startOrderPolling();
    // Stops for good: no tick, no query and no answer counts afterwards.
    void stop();
    // One second's work; the countdown calls it at each of the deadline's whole seconds, and once more a
    // second past the deadline.
    void tick();

signals:
    // The countdown moved (only when the payment has an expiry).
    void remainingChanged();
    // The result: the page is replaced by "paymentStatus" with these parameters.
    void finished(const QVariantMap &statusParameters);

private:
    std::optional<QString> orderToQuery() const;
    QCoro::Task<> query(bool atDeadline);
    void finish(const QVariantMap &statusParameters, const QString &event);
    void paid(const Access &order);
    void notReceived(bool timeRanOut);

    PendingPayment m_payment;
    Services m_services;
    SecondCountdown m_countdown;
    QTimer m_pastDeadline;
    qint64 m_remainingMs = 0;
    bool m_ended = false;
};

}  // namespace mirrow::app
