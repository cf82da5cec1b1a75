#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "upgrade_rules.h"

namespace mirrow::app {

class AccessModel;
class StoreModel;
class UserModel;

// The route's "pid" and "devices" (a text is read as a whole number; one that is not counts as absent).
struct PlanUpgradeArgs {
    std::optional<QString> pid;
    std::optional<int> devices;
    static PlanUpgradeArgs fromRouteParameters(const QVariantMap &parameters);
};

// The upgrade of the user's current order: which order, the plans offered and the one proposed, the
// device count within its bounds, the trade-in and the service's price, and what the page shows instead
// (not upgradeable, a discount query that failed, or an upgrade payment already open).
class PlanUpgradeState : public QObject {
    Q_OBJECT
public:
    struct Stores {
        QPointer<UserModel> users;
        QPointer<AccessModel> accesses;
        QPointer<StoreModel> store;
    };

    explicit PlanUpgradeState(PlanUpgradeArgs args, QObject *parent = nullptr);

    void attach(Stores stores);

    const std::optional<Plan> &targetPlan() const { return m_target; }
    int devices() const { return m_devices; }
    const QList<Plan> &plans() const { return m_plans; }
    bool loading() const { return m_loading; }
    bool upgradeable() const { return m_upgradeable; }
    // The discount query failed for want of an answer (not a refusal): the page offers to ask again.
    bool discountFailed() const { return m_discountFailed; }
    bool dynamicDiscount() const { return m_dynamicDiscount; }
    std::optional<MinorUnits> tradeIn() const { return m_tradeIn; }
    std::optional<MinorUnits> servicePrice() const { return m_servicePrice; }
    const std::optional<Access> &currentOrder() const { return m_currentOrder; }
    int maxExtraDevices() const { return m_maxExtraDevices; }
    MinorUnits minimumAmount() const { return m_minimumAmount; }
    UpgradeAmounts amounts() const;
    bool canStepDown() const;
    bool canStepUp() const;

    // Reads the session again: a guest is asked for an account; a signed-in user's order loads once.
    void onUpgradeDependencies();
    QCoro::Task<> loadUpgrade();
    void selectUpgradePlan(const Plan &plan);
    void stepUpgradeDevices(int step);
    QCoro::Task<> refreshUpgradeDiscount(bool initial = false);

signals:
    void changed();
    // The user is not signed in.
    void accountRequired();
    // An upgrade payment of this order is already open: the pending page with these parameters.
    void paymentOpen(const QVariantMap &pendingParameters);

private:
    QString token() const;

    PlanUpgradeArgs m_args;
    Stores m_stores;
    std::optional<Plan> m_target;
    int m_devices = 0;
    QList<Plan> m_plans;
    bool m_loading = false;
    bool m_upgradeable = true;
    bool m_discountFailed = false;
    bool m_dynamicDiscount = false;
    std::optional<MinorUnits> m_tradeIn;
    std::optional<MinorUnits> m_servicePrice;
    std::optional<Access> m_currentOrder;
    std::optional<Access> m_upgradeOrder;
    int m_maxExtraDevices = maxExtraUpgradeDevices();
    MinorUnits m_minimumAmount = minUpgradeAmount();
};

}  // namespace mirrow::app
