#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/field_map.h"
#include "store/plan.h"
#include "store/prices.h"

namespace mirrow::app {

class StoreModel;

// The store page's route parameters.
struct StorePageArgs {
    std::optional<QString> type;
    std::optional<QString> coupon;
    std::optional<bool> showIAP;
    std::optional<QString> id;
    std::optional<QString> pid;
    std::optional<qint64> devices;

    bool opensOnVip() const { return type == QLatin1String("vip"); }
};

// What the store page holds and does besides drawing: the chosen plan and devices, the coupon and its
// check, the amount due, the order request. Amounts are minor units.
class StorePageState : public QObject {
    Q_OBJECT
public:
    struct Services {
        StoreModel *store = nullptr;
        std::function<bool()> signedIn;
        std::function<void()> showAccountRequired;
        // Shows (true) or dismisses (false) the loading overlay over the page.
        std::function<void(bool)> overlay;
        // The pay reply of a method: the browser, the pending page.
        std::function<void(const QJsonObject &reply, const QString &method)> checkoutReply;
        std::function<void(const QString &message)> checkoutFailed;
        // "max_extra_devices" as configured now.
        std::function<int()> maxExtraDevices;
        std::function<void(const QStringList &coupons, const Plan &plan, qint64 devices, MinorUnits total)> logCheckout;
    };

    StorePageState(StorePageArgs args, Services services, QObject *parent = nullptr);

    const std::optional<Plan> &selectedPlan() const { return m_selected; }
    qint64 devices() const { return m_devices; }
    bool busy() const { return m_busy; }
    qint64 maxDevices() const;
    bool canDecrease() const { return m_selected && m_devices > m_selected->deviceCount(); }
    bool canIncrease() const { return m_selected && m_devices < maxDevices(); }

    const QString &couponText() const { return m_couponText; }
    void setCouponText(const QString &text) { m_couponText = text; }
    bool couponOpen() const { return m_couponOpen; }
    void toggleCoupon();
    bool couponErrorShown() const { return m_couponErrorShown; }
    bool couponApplied() const { return m_couponApplied; }
    bool couponValidated() const { return m_couponValidated; }
    const QString &couponMessage() const { return m_couponMessage; }
    const QStringList &appliedCoupons() const { return m_appliedCoupons; }
    const std::optional<MinorUnits> &finalPrice() const { return m_finalPrice; }
    const std::optional<qint64> &bonusDays() const { return m_bonusDays; }

    // The chosen plan's price for the chosen devices: its price covers `deviceCount()` devices.
    MinorUnits planTotal() const;
    // What the order costs: the coupon's final price when it gave one, else the plan total.
    MinorUnits checkoutAmount() const;
    // Only an amount of exactly 0 is free.
    bool isFree() const { return m_selected && checkoutAmount() == 0; }
    // The pay request's fields.
    FieldMap orderFields() const;

    void selectStorePlan(std::optional<Plan> plan);
    void stepDevices(int step);
    // A VIP plan of the same time that costs about what this choice costs.
    std::optional<Plan> suggestVipPlan() const;

    // Checks the typed coupon for the chosen plan and devices. A check asked for while one runs is made
    // once that one ends, so what it answers is for the current choice.
    QCoro::Task<> validateStoreCoupon(QString currency = QStringLiteral("rmb"));
    void applyCouponResult(const std::optional<QJsonObject> &result, const QString &currency = QStringLiteral("rmb"));
    void resetCouponState();
    void clearCoupon();
    // The route's coupon: typed into the field, the field opened, checked.
    QCoro::Task<> applyRouteCoupon();

    // The order with `method` ("free" for a free order).
    QCoro::Task<> checkoutStorePlan(QString method);

    // Whether a tap on tab `index` shows the regular-versus-VIP dialog, given how often it was shown and
    // the limit; and the count to keep after it closed.
    static bool showsVipDialog(int index, qint64 shownCount, qint64 limit) { return index == 1 && shownCount < limit; }
    static qint64 vipDialogCountAfter(qint64 shownCount, qint64 limit, bool notShowAgain)
    {
        return notShowAgain ? limit : shownCount + 1;
    }

signals:
    void changed();

private:
    // A plan or device change makes the last coupon answer stale: it no longer decides paid or free.
    void forgetCouponAnswer();

    StorePageArgs m_args;
    Services m_services;
    std::optional<Plan> m_selected;
    qint64 m_devices = 0;
    bool m_busy = false;
    bool m_recheck = false;
    QString m_couponText;
    bool m_couponOpen = false;
    bool m_couponErrorShown = false;
    bool m_couponApplied = false;
    bool m_couponValidated = false;
    QString m_couponMessage = QStringLiteral("invalid_coupon");
    QStringList m_appliedCoupons;
    std::optional<MinorUnits> m_finalPrice;
    std::optional<qint64> m_bonusDays;
};

}  // namespace mirrow::app
