/*
 * Turns the route's parameters into an order with an absolute deadline and asks about that order
 * until there is one result. The countdown's ticks run tick(), which updates the time left and
 * starts queries without waiting for them, so several can be under way at once. An answer that
 * decides goes through paid() or notReceived() into finish(), which marks the polling as ended
 * before it reports anything. That mark is what makes the first deciding answer win and later ones
 * count for nothing.
 */
#include "pending_payment.h"

#include <QPointer>

#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/i18n/placeholders.h"
#include "store/prices.h"

namespace mirrow::app {
namespace {

// Tells a missing value from an empty one: an empty text still counts as given, so callers that
// need content test for it themselves.
std::optional<QString> optionalText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const QString text = value.toString();
    return text;
}

// Goes through text, so a number and a numeric string read alike: " 15 " gives 15, while "12.5" or
// "abc" gives none.
std::optional<qint64> optionalInteger(const QVariant &value)
{
    const std::optional<QString> text = optionalText(value);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 number = text->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// The exact type is required, so a value that could merely be converted to Access is not taken for
// an order.
std::optional<Access> accessOf(const QVariant &value)
{
    return value.canConvert<Access>() && value.metaType() == QMetaType::fromType<Access>()
               ? std::optional<Access>(value.value<Access>())
               : std::nullopt;
}

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr auto kTick = std::chrono::seconds(1);
// The order is asked about every this many seconds.
constexpr qint64 kQueryEverySeconds = 5;

}  // namespace

PendingPayment initPaymentPendingPage(const QVariantMap &parameters, qint64 nowMs)
{
    // Without a "payment" entry this map is empty, and the fields read from it get their defaults.
    const QVariantMap map = parameters.value(QStringLiteral("payment")).toMap();
    PendingPayment payment;
    payment.payUrl = optionalText(map.value(QStringLiteral("payurl")));
    payment.currentOrder = accessOf(parameters.value(QStringLiteral("currentOrder")));
    payment.upgradeOrder = accessOf(parameters.value(QStringLiteral("upgradeOrder")));
    payment.oid = optionalText(map.value(QStringLiteral("oid")));
    if (!payment.oid && payment.upgradeOrder)
        payment.oid = payment.upgradeOrder->oid;
    if (const std::optional<QString> method = optionalText(map.value(QStringLiteral("method"))))
        payment.method = method->toLower();
    payment.amount = optionalInteger(map.value(QStringLiteral("amount"))).value_or(0);
    payment.expire = optionalInteger(map.value(QStringLiteral("expire")));
    // With an "expire" of 15 the deadline is 900000 ms after `nowMs`; without one it is 300000 ms.
    // `expire` itself stays empty then, which keeps tick() from announcing a countdown.
    payment.expiresAt = nowMs + payment.expire.value_or(kDefaultPaymentMinutes) * kMinuteMs;
    payment.showQr = parameters.value(QStringLiteral("qrcode")).toBool() && payment.payUrl && !payment.payUrl->isEmpty();
    payment.fromOid = optionalText(parameters.value(QStringLiteral("fromOid")));
    return payment;
}

QString paymentInquiryLink(const std::optional<QString> &oid)
{
    const std::optional<QString> link = RemoteConfig::instance().value(QStringLiteral("payment_inquiry_link"));
    if (!link)
        return {};
    return fillPlaceholders(*link, {{QStringLiteral("oid"), oid.value_or(QString())}});
}

OrderPolling::OrderPolling(PendingPayment payment, Services services, QObject *parent)
    : QObject(parent), m_payment(std::move(payment)), m_services(std::move(services))
{
    // The countdown reads the same clock as tick(), so both agree on how much time is left.
    if (m_services.now)
        m_countdown.setClock(CountdownClock::reading(m_services.now));
    connect(&m_countdown, &SecondCountdown::ticked, this, &OrderPolling::tick);
    // The service may see the money in the deadline's last second: one more look a second later.
    m_pastDeadline.setSingleShot(true);
    m_pastDeadline.setTimerType(Qt::PreciseTimer);
    m_pastDeadline.setInterval(kTick);
    connect(&m_countdown, &SecondCountdown::finished, &m_pastDeadline, qOverload<>(&QTimer::start));
    connect(&m_pastDeadline, &QTimer::timeout, this, &OrderPolling::tick);
    // Gives remainingMs() a real value before the first tick.
    m_remainingMs = m_payment.expiresAt - m_services.now();
}

void OrderPolling::startOrderPolling()
{
    if (m_ended)
        return;
    // A pending last look is dropped, because the restarted countdown leads to its own. The
    // deadline is absolute, so a restart gives no extra time.
    m_pastDeadline.stop();
    m_countdown.start(m_payment.expiresAt);
}

void OrderPolling::stop()
{
    // A query under way is not cancelled; query() sees this flag when its answer comes and drops
    // it.
    m_ended = true;
    m_countdown.stop();
    m_pastDeadline.stop();
}

std::optional<QString> OrderPolling::orderToQuery() const
{
    if (m_payment.oid)
        return m_payment.oid;
    return m_payment.upgradeOrder ? m_payment.upgradeOrder->oid : std::nullopt;
}

void OrderPolling::tick()
{
    if (m_ended)
        return;
    const qint64 now = m_services.now();
    // The comparison is strict: a tick exactly at the deadline still counts as a normal one with 0
    // ms left, and 0 is a multiple of five, so it asks once more. The closing branch runs on a
    // later tick.
    if (m_payment.expiresAt < now) {
        // The service may have seen the money in the last seconds: its answer decides, not the clock.
        m_countdown.stop();
        // Only the timers stop here. Calling stop() would set m_ended, and the last answer would
        // be dropped.
        m_pastDeadline.stop();
        m_remainingMs = 0;
        detach(query(true));
        return;
    }
    m_remainingMs = m_payment.expiresAt - now;
    if (m_payment.expire)
        emit remainingChanged();
    if (SecondCountdown::secondsFor(m_remainingMs) % kQueryEverySeconds == 0)
        detach(query(false));
}

QCoro::Task<> OrderPolling::query(bool atDeadline)
{
    QPointer<OrderPolling> self(this);
    QMap<QString, Access> answer;
    if (m_services.fetchOrder)
        answer = co_await m_services.fetchOrder(orderToQuery().value_or(QString()));
    // The poller may have been destroyed during the wait, so `self` is tested before any member is
    // read.
    if (!self || m_ended)
        co_return;
    // A failed query leaves the state empty. Before the deadline that changes nothing and the next
    // query tries again; at the deadline it ends the wait as not received.
    const auto order = answer.constFind(QStringLiteral("order"));
    const QString state = order != answer.cend() ? order->stateText() : QString();
    if (state == QLatin1String("enable"))
        paid(*order);
    else if (state == QLatin1String("disable") || state == QLatin1String("timeout"))
        notReceived(false);
    else if (atDeadline)
        notReceived(true);
}

void OrderPolling::finish(const QVariantMap &statusParameters, const QString &event)
{
    // Stopping comes first, so ended() is already true for the receivers, and the signal comes
    // last, so no member is touched after they ran.
    stop();
    if (m_services.logEvent)
        m_services.logEvent(event, {});
    emit finished(statusParameters);
}

void OrderPolling::paid(const Access &order)
{
    if (m_services.refreshAfterPayment)
        m_services.refreshAfterPayment();
    if (m_services.logAttribution) {
        // The price is divided by 100 for the report: 1990 becomes 19.9. An order without a
        // readable amount reports 0.
        const double revenue = double(planPriceIn(order.payamount ? QJsonValue(*order.payamount) : QJsonValue(),
                                                  QStringLiteral("CNY"))
                                          .value_or(0)) /
                               100.0;
        m_services.logAttribution({{"af_revenue", revenue},
                                   {"af_currency", QStringLiteral("CNY")},
                                   {"af_content", order.nameText()},
                                   {"af_content_id", order.pid.value_or(QString())},
                                   {"af_content_type", order.type},
                                   {"af_order_id", order.oid.value_or(QString())},
                                   {"method", m_payment.method.value_or(QString())}});
    }
    finish({{"status", QStringLiteral("success")}}, QStringLiteral("payment_success"));
}

void OrderPolling::notReceived(bool timeRanOut)
{
    QVariantMap parameters{{"link", inquiryLink()}};
    // Only an upgrade whose time ran out is called "pending". A refusal, or a payment without
    // `fromOid`, sends no status, and the status page then uses its "not_receive" texts.
    if (timeRanOut && m_payment.fromOid)
        parameters.insert(QStringLiteral("status"), QStringLiteral("pending"));
    finish(parameters, QStringLiteral("payment_not_receive"));
}

}  // namespace mirrow::app
