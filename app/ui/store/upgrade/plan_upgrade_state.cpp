/*
 * Works out which plan and device count the user's current order can move to, and what the service
 * asks for it. Attaching the stores, and later changes of the user store, run one check that
 * starts the load: orders first, then plans, target, device count and discount. Later choices
 * query the discount again only while it is dynamic. m_loading covers the load and each refresh,
 * and meanwhile blocks device steps and further refreshes. The coroutines watch the object through
 * a QPointer, because it can be destroyed while they wait.
 */
#include "plan_upgrade_state.h"

#include <QJsonObject>

#include "api/access/access_model.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/values/server_values.h"
#include "core/identity/app_identity.h"
#include "core/message_error.h"
#include "store/store_model.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

// The plans a load younger than this are taken as they are.
constexpr auto kPlansMaxAge = 10s;

// A text of " 3 " gives 3, while "3.5" or "abc" gives nothing rather than a misleading 0.
std::optional<int> wholeNumber(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const int number = value.metaType().id() == QMetaType::QString ? value.toString().trimmed().toInt(&ok) : value.toInt(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

// A refusal by the service (as opposed to no answer at all).
bool isRefusal(std::exception_ptr error)
{
    // The type of a stored exception is found by rethrowing it. A null pointer falls through to
    // false, so a missing reply without an error counts as no answer.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const MessageException &) {
        return true;
    } catch (...) {
    }
    return false;
}

}  // namespace

PlanUpgradeArgs PlanUpgradeArgs::fromRouteParameters(const QVariantMap &parameters)
{
    PlanUpgradeArgs args;
    const QVariant pid = parameters.value(QStringLiteral("pid"));
    // An empty pid counts as absent, so loadUpgrade goes straight to pickUpgradeTarget.
    if (pid.isValid() && !pid.isNull() && !pid.toString().isEmpty())
        args.pid = pid.toString();
    args.devices = wholeNumber(parameters.value(QStringLiteral("devices")));
    return args;
}

PlanUpgradeState::PlanUpgradeState(PlanUpgradeArgs args, QObject *parent) : QObject(parent), m_args(std::move(args)) {}

// Connect to the signals before calling this: the check runs at once and can emit accountRequired
// before attach returns.
void PlanUpgradeState::attach(Stores stores)
{
    m_stores = std::move(stores);
    if (m_stores.users)
        connect(m_stores.users, &Listenable::changed, this, &PlanUpgradeState::onUpgradeDependencies);
    onUpgradeDependencies();
}

QString PlanUpgradeState::token() const
{
    return m_stores.users && m_stores.users->user() ? m_stores.users->user()->token : QString();
}

UpgradeAmounts PlanUpgradeState::amounts() const
{
    return upgradeAmounts(m_target, m_devices, m_tradeIn, m_servicePrice, m_minimumAmount);
}

bool PlanUpgradeState::canStepDown() const { return !m_loading && m_target && m_devices > m_target->link; }

// With a plan of 3 devices and 20 extra, the count moves between 3 and 23.
bool PlanUpgradeState::canStepUp() const
{
    return !m_loading && m_target && m_devices < m_target->link + m_maxExtraDevices;
}

void PlanUpgradeState::onUpgradeDependencies()
{
    if (!m_stores.users || !m_stores.users->isSignedIn()) {
        emit accountRequired();
        return;
    }
    // A loaded order, a running load or an order found not upgradeable each prevent another load.
    // loadUpgrade sets m_loading before it first waits, so quick successive store changes start it
    // once.
    if (!m_currentOrder && !m_loading && m_upgradeable)
        detach(loadUpgrade());
}

QCoro::Task<> PlanUpgradeState::loadUpgrade()
{
    if (!m_stores.users || !m_stores.accesses || !m_stores.store)
        co_return;
    QPointer<PlanUpgradeState> self(this);
    m_loading = true;
    emit changed();
    const std::optional<User> user = m_stores.users->user();
    const QString currentOid = user ? user->oid.value_or(QString()) : QString();
    QPointer<AccessModel> accesses = m_stores.accesses;
    const QMap<QString, Access> orders = co_await accesses->fetchOrderAccess(currentOid, token(), true);
    if (!self)
        co_return;
    m_currentOrder = orders.contains(QStringLiteral("order")) ? std::optional(orders.value(QStringLiteral("order"))) : std::nullopt;
    m_upgradeOrder = orders.contains(QStringLiteral("upgrade")) ? std::optional(orders.value(QStringLiteral("upgrade"))) : std::nullopt;

    if (m_upgradeOrder && m_upgradeOrder->stateText() == QLatin1String("paying")) {
        // The pending page follows the upgrade order and shows both orders.
        QVariantMap pending{{QStringLiteral("oid"), m_upgradeOrder->orderId()},
                            {QStringLiteral("payment"), QVariantMap{{QStringLiteral("oid"), m_upgradeOrder->orderId()}}},
                            {QStringLiteral("fromOid"), m_currentOrder ? m_currentOrder->orderId() : currentOid},
                            {QStringLiteral("upgradeOrder"), QVariant::fromValue(*m_upgradeOrder)}};
        if (m_currentOrder)
            pending.insert(QStringLiteral("currentOrder"), QVariant::fromValue(*m_currentOrder));
        // This exit emits paymentOpen in place of changed, and m_loading is cleared first so that
        // a slot sees the load as finished.
        m_loading = false;
        emit paymentOpen(pending);
        co_return;
    }
    if (!m_currentOrder || m_currentOrder->stateText() == QLatin1String("disable")) {
        m_upgradeable = false;
        m_loading = false;
        emit changed();
        co_return;
    }

    // The lists are read once the store has them: a first visit must not find them empty.
    PlanLoadOptions load;
    load.maxAge = kPlansMaxAge;
    QPointer<StoreModel> store = m_stores.store;
    co_await store->loadPlans(QStringLiteral("buy"), token(), std::move(load));
    if (!self || !store)
        co_return;
    m_plans = store->vipPlans() + store->regularPlans();
    const QString currentPid = m_currentOrder->pid.value_or(QString());
    const bool offered = std::any_of(m_plans.begin(), m_plans.end(), [&](const Plan &plan) { return plan.pid == currentPid; });
    if (!offered || m_currentOrder->app != AppIdentity::app()) {
        m_upgradeable = false;
    } else {
        std::optional<Plan> target;
        // Both pids are optional and two empty ones compare equal, so the search runs only when a
        // pid was asked for.
        if (m_args.pid) {
            for (const Plan &plan : m_plans)
                if (plan.pid == m_args.pid) {
                    target = plan;
                    break;
                }
            // The route's pid serves one load and is dropped even when no plan matched it.
            m_args.pid.reset();
        }
        if (!target)
            target = pickUpgradeTarget(m_plans, currentPid);
        m_target = target;
        m_devices = m_target ? int(m_target->link) : 0;
        // Asking for 50 devices on a plan of 3 with 20 extra gives 23.
        if (m_args.devices && m_target)
            m_devices = clampUpgradeDevices(*m_args.devices, *m_target, m_maxExtraDevices);
        m_args.devices.reset();
        // Passing true lets the query run although m_loading is set, and leaves clearing it and
        // the final changed to this method.
        co_await refreshUpgradeDiscount(true);
        if (!self)
            co_return;
    }
    m_loading = false;
    emit changed();
}

void PlanUpgradeState::selectUpgradePlan(const Plan &plan)
{
    m_args.pid.reset();
    // Choosing the same plan again keeps the device count; another plan starts at its own link,
    // since the old count may lie outside the new bounds.
    if (!m_target || m_target->id != plan.id)
        m_devices = int(plan.link);
    m_target = plan;
    emit changed();
    if (m_dynamicDiscount)
        detach(refreshUpgradeDiscount());
}

void PlanUpgradeState::stepUpgradeDevices(int step)
{
    // Only the direction is tested, so the bounds hold for steps of one device.
    if (step < 0 ? !canStepDown() : !canStepUp())
        return;
    m_devices += step;
    emit changed();
    if (m_dynamicDiscount)
        detach(refreshUpgradeDiscount());
}

QCoro::Task<> PlanUpgradeState::refreshUpgradeDiscount(bool initial)
{
    if ((!initial && m_loading) || !m_stores.accesses)
        co_return;
    QPointer<PlanUpgradeState> self(this);
    if (!initial) {
        m_loading = true;
        emit changed();
    }
    m_discountFailed = false;
    std::exception_ptr failure;
    QPointer<AccessModel> accesses = m_stores.accesses;
    const QString orderId = m_currentOrder ? m_currentOrder->orderId() : QString();
    const std::optional<QString> pid = m_target ? m_target->pid : std::nullopt;
    const std::optional<QJsonObject> reply = co_await accesses->requestUpgradeDiscount(
        orderId, m_devices, pid, token(), [&failure](std::exception_ptr error) { failure = error; });
    if (!self)
        co_return;
    if (reply) {
        // Both amounts are replaced before changed is emitted, so a listener does not see a
        // trade-in and a price from different replies.
        m_tradeIn = planPriceIn(reply->value(QLatin1String("discount")));
        m_servicePrice = planPriceIn(reply->value(QLatin1String("price")));
        // Must follow the assignment of m_servicePrice: when the reply has no "dynamic" field, the
        // presence of a price decides the flag.
        m_dynamicDiscount = reply->contains(QLatin1String("dynamic")) ? parseFlag(reply->value(QLatin1String("dynamic")).toVariant())
                                                                       : m_servicePrice.has_value();
    } else if (isRefusal(failure)) {
        // The service says this order cannot be upgraded.
        m_upgradeable = false;
    } else {
        // No answer: nothing is known about the order, so the page offers to ask again.
        m_discountFailed = true;
    }
    if (!initial) {
        m_loading = false;
        emit changed();
    }
}

}  // namespace mirrow::app
