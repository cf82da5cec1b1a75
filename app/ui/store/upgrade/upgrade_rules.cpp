/*
 * Holds the rules of an upgrade: the configured limits, the plan to propose, the device bounds,
 * the price and whether an order qualifies. The functions keep no state of their own, but several
 * read RemoteConfig on each call, so an answer can change with the configuration. Amounts stay in
 * whole minor units throughout.
 */
#include "upgrade_rules.h"

#include <algorithm>
#include <cmath>

#include "core/config/remote_config.h"
#include "core/values/server_values.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"

namespace mirrow::app {
namespace {

constexpr int kDefaultMaxExtraDevices = 20;
constexpr MinorUnits kDefaultMinUpgradeAmount = 1000;

std::optional<double> configuredNumber(const char *key)
{
    const std::optional<QString> text = RemoteConfig::instance().value(QString::fromLatin1(key));
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok);
    // A text such as "inf" or "nan" can parse as a number, but it has no whole amount to round to,
    // so it counts as absent.
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// VIP plans first; within one type the longer nominal period, then the dearer price first.
bool offeredBefore(const Plan &a, const Plan &b)
{
    if (a.isVip() != b.isVip())
        return a.isVip();
    if (a.time_display != b.time_display)
        return a.time_display > b.time_display;
    return planPrice(a) > planPrice(b);
}

}  // namespace

int maxExtraUpgradeDevices()
{
    const std::optional<QString> text = RemoteConfig::instance().value(QStringLiteral("max_extra_devices"));
    bool ok = false;
    const int value = text ? text->trimmed().toInt(&ok) : 0;
    // "-3" gives 0 and "12.5" gives the default, since it is not a whole number.
    return ok ? std::max(0, value) : kDefaultMaxExtraDevices;
}

MinorUnits minUpgradeAmount()
{
    const std::optional<double> value = configuredNumber("plan_upgrade_min_amount");
    // A configured "1499.6" becomes 1500.
    return value ? MinorUnits(std::llround(*value)) : kDefaultMinUpgradeAmount;
}

std::optional<Plan> pickUpgradeTarget(QList<Plan> &plans, const QString &currentPid)
{
    if (plans.isEmpty())
        return std::nullopt;
    std::stable_sort(plans.begin(), plans.end(), offeredBefore);
    // Index 0 also stands for a pid that is not in the list, which then gets the first plan.
    qsizetype current = 0;
    for (qsizetype i = 0; i < plans.size(); ++i) {
        if (plans[i].pid == currentPid) {
            current = i;
            break;
        }
    }
    if (current > 0 && !plans[current].isVip()) {
        // A regular order: the VIP plan of its full period, else the shortest longer one, else the longest.
        const qint64 period = plans[current].time;
        // The VIP plans come first, longest to shortest, so the entry before the stopping point is
        // the shortest one still long enough. With VIP periods 365, 90 and 30 and a period of 60,
        // the loop stops at 30 and returns 90.
        for (qsizetype i = 0; i < plans.size(); ++i) {
            if (plans[i].isVip() && plans[i].time_display == period)
                return plans[i];
            if (!plans[i].isVip() || plans[i].time_display < period)
                return plans[i == 0 ? 0 : i - 1];
        }
        return plans.first();
    }
    return plans[current == 0 ? 0 : current - 1];
}

int clampUpgradeDevices(int wanted, const Plan &target, int maxExtra)
{
    const int own = int(target.link);
    // std::clamp needs its lower bound not to exceed the upper one, so a negative maxExtra is
    // taken as 0.
    return std::clamp(wanted, own, own + std::max(0, maxExtra));
}

UpgradeAmounts upgradeAmounts(const std::optional<Plan> &target, int devices, std::optional<MinorUnits> tradeIn,
                              std::optional<MinorUnits> servicePrice, MinorUnits minimum)
{
    UpgradeAmounts amounts;
    // Multiplying before dividing rounds only once. A price of 3000 for 3 devices makes 5000 for
    // 5; with a trade-in of 1200 and no service price, 3800 is due.
    if (target)
        amounts.total = roundedQuotient(planPrice(*target) * devices, target->deviceCount());
    // A trade-in above the total makes this negative, which any minimum of 0 or more rejects as
    // not payable.
    amounts.due = servicePrice ? *servicePrice : amounts.total - tradeIn.value_or(0);
    amounts.payable = amounts.due >= minimum;
    return amounts;
}

bool upgradeOffered(const Access &order, const std::optional<User> &user)
{
    if (RemoteConfig::instance().derived().reviewMode)
        return false;
    const std::optional<QString> status = RemoteConfig::instance().value(QStringLiteral("plan_upgrade_status"));
    if (status && !parseFlag(*status))
        return false;
    return user && user->oid && order.oid == user->oid && order.app == AppIdentity::app();
}

QString upgradeButtonText()
{
    return translateFirst({QStringLiteral("plan_upgrade_navigate_button"), QStringLiteral("plan_upgrade_button"),
                           QStringLiteral("upgrade")});
}

}  // namespace mirrow::app
