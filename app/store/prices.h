#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace mirrow::app {

struct Plan;

// Money in minor units (hundredths): 4.99 is 499. Only the texts below divide it.
using MinorUnits = qint64;

// An amount in major units with its currency's short symbol, in en_US form ("¥12.5", "$1,234.57", "-¥5").
// The currency is a code in any case ("rmb" reads as CNY); a code without a symbol is its own symbol.
// Without `decimals` 0 to 2 fraction digits are shown, with it exactly that many; halves round away from
// zero.
QString formatPrice(double amount, const QString &currency = QStringLiteral("rmb"),
                    std::optional<int> decimals = std::nullopt);
// The same for an amount in minor units, exact to the last digit.
QString formatMinorPrice(MinorUnits amount, const QString &currency = QStringLiteral("rmb"),
                         std::optional<int> decimals = std::nullopt);

// The part of the price that remains, in tenths: 20 % off gives "8", 15 % off "8.5".
QString discountLabel(int percent);

// The price map's amount in `currency` (minor units); "cny" in any case reads the "rmb" entry, every other
// key is taken as spelled. None when the map has no usable entry.
std::optional<MinorUnits> planPriceIn(const QJsonValue &prices, const QString &currency = QStringLiteral("rmb"));
// The plan's price in `currency`, 0 when it has none.
MinorUnits planPrice(const Plan &plan, const QString &currency = QStringLiteral("rmb"));
// The plan's price text: the platform store's own text when asked for and present, else `amount` (or the
// plan's yuan price) in yuan.
QString formatPlanPrice(const Plan &plan, bool useStorePrice = false, std::optional<MinorUnits> amount = std::nullopt);

// `numerator` / `denominator` to the nearest whole number, halves away from zero (a share of an amount).
qint64 roundedQuotient(qint64 numerator, qint64 denominator);

// A coupon reply's amount (minor units, as the service sends it) in the store's price form, for the refusals
// that name their minimum amount.
QString formatCouponAmount(double amount, const QString &currency);

}  // namespace mirrow::app
