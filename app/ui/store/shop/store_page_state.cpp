/*
 * Holds the order being put together, namely the plan, device count and coupon answer, and runs
 * two server calls on it: the coupon check and the payment. A new plan or count drops the last
 * coupon answer, emits changed() and starts another check when one is due. The answer feeds
 * checkoutAmount() through m_finalPrice. Both calls share m_busy, so neither sends its request
 * while the other is running. Effects on the page, such as the overlay and the dialogs, go out
 * through the callbacks in Services, which may be unset.
 */
#include "store_page_state.h"

#include <QJsonArray>
#include <QPointer>
#include <cmath>
#include <cstdlib>

#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/values/server_values.h"
#include "core/message_error.h"
#include "store/store_model.h"

namespace mirrow::app {
namespace {

constexpr qint64 kMinutesPerDay = 1440;

// Takes a number sent either as a JSON number or as text. A missing key arrives as an undefined
// value and gives nullopt, so callers can tell an absent amount from 0.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble() && !value.isString())
        return std::nullopt;
    bool ok = false;
    const double number = scalarText(value).value_or(QString()).toDouble(&ok);
    if (!ok || !std::isfinite(number) || std::abs(number) > 9e15)
        return std::nullopt;
    return qint64(std::llround(number));
}

}  // namespace

StorePageState::StorePageState(StorePageArgs args, Services services, QObject *parent)
    : QObject(parent), m_args(std::move(args)), m_services(std::move(services))
{
}

qint64 StorePageState::maxDevices() const
{
    if (!m_selected)
        return 0;
    // A plan covering 2 devices allows up to 2 + 20 = 22 when no callback supplies the limit.
    return m_selected->deviceCount() + (m_services.maxExtraDevices ? m_services.maxExtraDevices() : 20);
}

void StorePageState::toggleCoupon()
{
    m_couponOpen = !m_couponOpen;
    emit changed();
}

MinorUnits StorePageState::planTotal() const
{
    if (!m_selected)
        return 0;
    // Multiplies before dividing, so rounding happens once, on the total: 1000 for 2 devices with
    // 3 chosen gives 3000 / 2 = 1500.
    return roundedQuotient(planPrice(*m_selected) * m_devices, m_selected->deviceCount());
}

MinorUnits StorePageState::checkoutAmount() const { return m_finalPrice.value_or(planTotal()); }

FieldMap StorePageState::orderFields() const
{
    // "link" carries the devices beyond those the plan covers, not the total: with 2 covered and 5
    // chosen it is "3".
    const qint64 extra = m_selected && m_devices > m_selected->deviceCount() ? m_devices - m_selected->deviceCount() : 0;
    FieldMap fields;
    fields.insert(QStringLiteral("pid"), m_selected ? m_selected->pid.value_or(QString()) : QString());
    fields.insert(QStringLiteral("currency"), QVariant());
    fields.insert(QStringLiteral("link"), QString::number(extra));
    fields.insert(QStringLiteral("coupons"), QVariant(m_appliedCoupons));
    return fields;
}

// Leaves m_couponValidated and the applied codes as they are, because the callers that change plan
// or devices test that flag afterwards to decide on a new check.
void StorePageState::forgetCouponAnswer()
{
    m_couponApplied = false;
    m_finalPrice.reset();
    m_bonusDays.reset();
}

void StorePageState::selectStorePlan(std::optional<Plan> plan)
{
    m_args.id.reset();
    m_args.pid.reset();
    qint64 devices = m_devices;
    const std::optional<QString> oldId = m_selected ? m_selected->id : std::nullopt;
    const std::optional<QString> newId = plan ? plan->id : std::nullopt;
    // The second test tells "no plan" from a plan without an id, since both give an empty id here.
    // A different plan starts at the count it covers, while clearing the plan keeps the old count.
    if (oldId != newId || !m_selected != !plan)
        devices = plan ? plan->deviceCount() : m_devices;
    if (m_args.devices) {
        // The route's count is used only when a plan arrives where none was chosen, and is spent
        // by this call either way. With 30 asked for, a plan covering 2 and 20 extra allowed, the
        // clamp gives 22.
        if (!m_selected && plan) {
            const qint64 limit = plan->deviceCount() + (m_services.maxExtraDevices ? m_services.maxExtraDevices() : 20);
            devices = std::clamp(*m_args.devices, plan->deviceCount(), limit);
        }
        m_args.devices.reset();
    }
    const bool changedChoice = oldId != newId || devices != m_devices || !m_selected != !plan;
    m_selected = std::move(plan);
    m_devices = devices;
    if (changedChoice)
        forgetCouponAnswer();
    emit changed();
    // The second half serves a route coupon entered before there was a plan: validateStoreCoupon()
    // returned without checking it, m_args.coupon is still set, and the arriving plan now triggers
    // the check.
    if (m_couponValidated || (!m_couponText.isEmpty() && m_args.coupon))
        detach(validateStoreCoupon());
}

void StorePageState::stepDevices(int step)
{
    if (!m_selected)
        return;
    m_devices = std::clamp(m_devices + step, m_selected->deviceCount(), maxDevices());
    forgetCouponAnswer();
    emit changed();
    if (m_couponValidated)
        detach(validateStoreCoupon());
}

std::optional<Plan> StorePageState::suggestVipPlan() const
{
    if (!m_selected || m_selected->isVip() || m_selected->link <= 0 || !m_services.store ||
        m_services.store->vipPlans().isEmpty())
        return std::nullopt;
    const MinorUnits total = planTotal();
    const MinorUnits unit = roundedQuotient(planPrice(*m_selected), m_selected->link);
    std::optional<Plan> best;
    for (const Plan &vip : m_services.store->vipPlans()) {
        const MinorUnits price = planPrice(vip);
        // "About as much": within one yuan of the total and of the unit price.
        const MinorUnits vipUnit = vip.link < 1 ? price : roundedQuotient(price, vip.link);
        // The margin limits only how much dearer the VIP plan may be: for a total of 2000, a price
        // of 2099 passes and 2100 does not, while a cheaper one passes. The unit prices are
        // compared the same way.
        if (vip.time != m_selected->time || price <= 0 || total <= price - 100 || unit <= vipUnit - 100)
            continue;
        // The cheapest match wins; among equal prices the first in the list stays.
        if (!best || price < planPrice(*best))
            best = vip;
    }
    return best;
}

// `currency` is taken by value so that the coroutine keeps its own copy while it waits for the
// reply.
QCoro::Task<> StorePageState::validateStoreCoupon(QString currency)
{
    if (m_services.signedIn && !m_services.signedIn()) {
        if (m_services.showAccountRequired)
            m_services.showAccountRequired();
        co_return;
    }
    if (m_busy) {
        m_recheck = true;
        co_return;
    }
    if (!m_selected)
        co_return;
    if (m_couponText.trimmed().isEmpty()) {
        m_couponErrorShown = true;
        m_couponApplied = false;
        m_appliedCoupons.clear();
        m_couponMessage = QStringLiteral("required_field_empty");
        m_couponValidated = true;
        emit changed();
        co_return;
    }
    // The object may be destroyed while the reply is pending. After the wait no member may be
    // touched, m_services included, until this pointer has been tested.
    QPointer<StorePageState> self(this);
    m_busy = true;
    emit changed();
    if (m_services.overlay)
        m_services.overlay(true);
    FieldMap fields = orderFields();
    fields.insert(QStringLiteral("coupons"), QVariant(QStringList{m_couponText.trimmed()}));
    QString failure;
    std::optional<QJsonObject> reply;
    if (m_services.store)
        reply = co_await m_services.store->validateCoupon(
            std::move(fields), [&failure](std::exception_ptr error) { failure = errorMessageOf(error).value_or(QString()); });
    if (!self)
        co_return;
    if (m_services.overlay)
        m_services.overlay(false);
    // Has to be cleared before the repeated check below, which would otherwise just set m_recheck
    // again and return.
    m_busy = false;
    // With no reply, the reported message is wrapped as an "error" object. An empty message still
    // counts as a failure and ends up as "invalid_coupon".
    applyCouponResult(reply ? reply : std::optional<QJsonObject>(QJsonObject{{"error", failure}}), currency);
    if (std::exchange(m_recheck, false))
        co_await validateStoreCoupon(currency);
}

void StorePageState::applyCouponResult(const std::optional<QJsonObject> &result, const QString &currency)
{
    m_couponValidated = true;
    m_busy = false;
    forgetCouponAnswer();
    // The presence of either key means failure, whatever its value, even null.
    const bool succeeded = result && !result->contains(QLatin1String("error")) &&
                           !result->contains(QLatin1String("invalid_coupons"));
    if (!succeeded) {
        m_couponErrorShown = true;
        m_appliedCoupons.clear();
        const QString error = result ? scalarText(result->value(QLatin1String("error"))).value_or(QString()) : QString();
        m_couponMessage = error.isEmpty() ? QStringLiteral("invalid_coupon") : error;
        emit changed();
        return;
    }
    m_couponErrorShown = false;
    m_couponApplied = true;
    // "extra_time" only decides whether there is a bonus; the days come from "final_time", rounded
    // down: 4000 / 1440 gives 2.
    if (wholeNumber(result->value(QLatin1String("extra_time"))).value_or(0) > 0)
        m_bonusDays = wholeNumber(result->value(QLatin1String("final_time"))).value_or(0) / kMinutesPerDay;
    const qint64 discount =
        wholeNumber(result->value(QLatin1String("discount_amounts")).toObject().value(currency)).value_or(0);
    // A discount without the price it leads to is none: an absent final price must never read as free.
    const std::optional<qint64> finalPrice =
        wholeNumber(result->value(QLatin1String("final_prices")).toObject().value(currency));
    if (discount > 0 && finalPrice)
        m_finalPrice = *finalPrice;
    const QString code = m_couponText.trimmed();
    // Checking the same code again after a plan or device change must not put it into the order
    // twice.
    if (!m_appliedCoupons.contains(code))
        m_appliedCoupons.append(code);
    m_args.coupon.reset();
    emit changed();
}

// Keeps the typed text and the open field, which clearCoupon() drops as well. With
// m_couponValidated false, later device steps no longer start a check.
void StorePageState::resetCouponState()
{
    m_appliedCoupons.clear();
    m_couponValidated = false;
    m_couponErrorShown = false;
    forgetCouponAnswer();
    m_couponMessage.clear();
    m_args.coupon.reset();
    emit changed();
}

void StorePageState::clearCoupon()
{
    resetCouponState();
    m_couponOpen = false;
    m_couponText.clear();
    emit changed();
}

QCoro::Task<> StorePageState::applyRouteCoupon()
{
    if (!m_args.coupon)
        co_return;
    m_couponText = *m_args.coupon;
    m_couponOpen = true;
    emit changed();
    co_await validateStoreCoupon();
}

QCoro::Task<> StorePageState::checkoutStorePlan(QString method)
{
    if (m_services.signedIn && !m_services.signedIn()) {
        if (m_services.showAccountRequired)
            m_services.showAccountRequired();
        co_return;
    }
    // A request made while busy is dropped here, not remembered as a coupon check is.
    if (m_busy || !m_selected || !m_services.store)
        co_return;
    QPointer<StorePageState> self(this);
    if (m_services.logCheckout)
        m_services.logCheckout(m_appliedCoupons, *m_selected, m_devices, planTotal());
    m_busy = true;
    emit changed();
    if (m_services.overlay)
        m_services.overlay(true);
    QString failure;
    bool failed = false;
    const std::optional<QJsonObject> reply =
        co_await m_services.store->payOrder(method, orderFields(), [&](std::exception_ptr error) {
            failed = true;
            failure = errorMessageOf(error).value_or(QString());
        });
    if (!self)
        co_return;
    // Every way out takes the overlay down, a session the service ended included.
    if (m_services.overlay)
        m_services.overlay(false);
    // Cleared before the callbacks run, so they find the state ready for another request.
    m_busy = false;
    emit changed();
    if (reply) {
        if (m_services.checkoutReply)
            m_services.checkoutReply(*reply, method);
    } else if (failed && m_services.checkoutFailed) {
        // Without a reply and without a reported error, neither callback runs.
        m_services.checkoutFailed(failure);
    }
}

}  // namespace mirrow::app
