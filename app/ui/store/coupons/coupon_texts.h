#pragma once

#include <QList>
#include <QString>

#include "api/session/per_user_records.h"

namespace mirrow::app {

// The texts of the coupon center's cards, read from the translation tables of the moment.

// What a coupon takes off: a share of the price, an amount in its currency, or extra days (its amount is
// in minutes). Empty for a type this app does not know.
QString couponDiscountLabel(const Coupon &coupon);
// When a used coupon was spent, else until when an unused one holds; empty without a date.
QString couponDateText(const Coupon &coupon);
// The minimum order the coupon asks for; empty when it asks none.
QString couponMinimumSpendText(const Coupon &coupon);
bool isUsedCoupon(const Coupon &coupon);

// When a used card was redeemed, else until when it can be; empty without a date.
QString storeCreditDateText(const StoreCredit &credit);
// The card's state as a short label ("unused" for a card that can still be redeemed).
QString storeCreditStatusLabel(const StoreCredit &credit);
// The cards that can still be redeemed.
int redeemableCreditCount(const QList<StoreCredit> &credits);

// The coupon center's tabs: 0 the coupons, 1 the store credits. A route can ask for any number.
inline constexpr int kCouponsTab = 0;
inline constexpr int kStoreCreditTab = 1;
int couponCenterTab(qlonglong asked);

}  // namespace mirrow::app
