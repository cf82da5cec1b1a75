/*
 * Turns coupon and store-credit records into the short texts shown on their cards. The functions
 * keep no state: each reads its record and looks its words up in the translation tables at the
 * moment of the call, so a language change needs the texts asked for again. Where several keys are
 * passed, the most specific comes first and the general ones follow as fallbacks. Dates and
 * amounts go through shared helpers, so they look alike on used and unused cards.
 */
#include "coupon_texts.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "core/i18n/locale_model.h"
#include "store/prices.h"

namespace mirrow::app {
namespace {

constexpr double kMinutesPerDay = 1440;
constexpr double kWholePrice = 100;  // percent
// Both the status label and the redeemable count compare against this one value, so a card
// labelled unused is also a card that is counted.
const QString kUsableState = QStringLiteral("enable");

// Converts to local time before formatting, so a moment late in the evening UTC can print as the
// next day for a user further east. A missing or invalid time gives an empty string.
QString listDate(const std::optional<QDateTime> &time)
{
    return time && time->isValid() ? time->toLocalTime().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString couponCurrency(const Coupon &coupon)
{
    return coupon.currency && !coupon.currency->trimmed().isEmpty() ? *coupon.currency : QStringLiteral("rmb");
}

}  // namespace

bool isUsedCoupon(const Coupon &coupon) { return coupon.usedTime.has_value(); }

QString couponDiscountLabel(const Coupon &coupon)
{
    const QString &type = coupon.discountType;
    if (type == QLatin1String("percentage")) {
        // The cast drops the fraction, while the free test below uses the raw amount: 99.5 prints
        // as 99 and does not count as free.
        const int percent = int(coupon.discountAmount);
        QStringList keys;
        if (coupon.discountAmount >= kWholePrice)
            keys.append(QStringLiteral("coupon_free_label"));
        keys.append(QStringLiteral("coupon_off_percentage_label"));
        return translateFirst(keys, std::nullopt,
                              {{QStringLiteral("percentage_off"), QString::number(percent)},
                               {QStringLiteral("remaining_price"), discountLabel(percent)}});
    }
    if (type == QLatin1String("fixed")) {
        // Up to two decimals: a whole-number amount would overstate a discount of 9.5 as 10.
        return translate(QStringLiteral("coupon_off_fixed_label"), std::nullopt,
                         {{QStringLiteral("amount"), formatPrice(coupon.discountAmount, couponCurrency(coupon))}});
    }
    if (type == QLatin1String("extra_days")) {
        // std::round takes halves away from zero: 2160 minutes are 2 days.
        const auto days = qlonglong(std::round(coupon.discountAmount / kMinutesPerDay));
        return translate(QStringLiteral("coupon_extra_days_label"), std::nullopt,
                         {{QStringLiteral("days"), QString::number(days)},
                          {QStringLiteral("day_unit"), translate(QStringLiteral("day_unit"))}});
    }
    return {};
}

QString couponDateText(const Coupon &coupon)
{
    // Spending wins over expiry: a coupon with both times shows only the date it was used.
    if (coupon.usedTime)
        return translateFirst({QStringLiteral("coupon_used_date"), QStringLiteral("used_date"), QStringLiteral("redeemed_date")},
                              std::nullopt, {{QStringLiteral("date"), listDate(coupon.usedTime)}});
    if (coupon.endTime)
        return translateFirst({QStringLiteral("coupon_expiration_date"), QStringLiteral("expiration_date")}, std::nullopt,
                              {{QStringLiteral("date"), listDate(coupon.endTime)}});
    return {};
}

QString couponMinimumSpendText(const Coupon &coupon)
{
    // Catches zero and negative amounts alike, so neither prints a minimum.
    if (!(coupon.minimumOrderAmount > 0))
        return {};
    return translate(QStringLiteral("coupon_min_spend_label"), std::nullopt,
                     {{QStringLiteral("amount"), formatPrice(coupon.minimumOrderAmount, couponCurrency(coupon))}});
}

QString storeCreditDateText(const StoreCredit &credit)
{
    const bool used = credit.state == QLatin1String("used");
    // Only "used" reads the redeem time; every other state shows the expiration date.
    const std::optional<QDateTime> &date = used ? credit.redeemTime : credit.expirationDate;
    if (!date || !date->isValid())
        return {};
    // The state becomes part of the first key: "enable" asks for
    // "store_credit_enable_expiration_date" before the two general ones.
    const QStringList keys = used ? QStringList{QStringLiteral("store_credit_redeemed_date"), QStringLiteral("redeemed_date")}
                                  : QStringList{QStringLiteral("store_credit_%1_expiration_date").arg(credit.state),
                                                QStringLiteral("store_credit_expiration_date"),
                                                QStringLiteral("expiration_date")};
    return translateFirst(keys, std::nullopt, {{QStringLiteral("date"), listDate(date)}});
}

QString storeCreditStatusLabel(const StoreCredit &credit)
{
    if (credit.state == kUsableState)
        return translateFirst({QStringLiteral("store_credit_unused_label"), QStringLiteral("unused")});
    return translateFirst({QStringLiteral("store_credit_%1_label").arg(credit.state), credit.state});
}

// The state alone decides; the expiration date is not compared with the clock here.
int redeemableCreditCount(const QList<StoreCredit> &credits)
{
    return int(std::count_if(credits.begin(), credits.end(),
                             [](const StoreCredit &credit) { return credit.state == kUsableState; }));
}

// Clamps in 64 bits and narrows afterwards: -3 gives 0 and 7 gives 1, while narrowing 4294967296
// first could wrap it to 0.
int couponCenterTab(qlonglong asked)
{
    // A link may ask for any number; the tab view has two tabs and would show nothing for another index.
    return int(std::clamp<qlonglong>(asked, kCouponsTab, kStoreCreditTab));
}

}  // namespace mirrow::app
