#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include "plan_upgrade_state.h"

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mirrow::app {

class PageFrame;

// The route "planUpgrade": the current order and its trade-in, the new plan and its devices, the total
// and the amount due, and the upgrade order paid like any order; or why the order cannot be upgraded.
class PlanUpgradePage : public QWidget {
    Q_OBJECT
public:
    explicit PlanUpgradePage(PlanUpgradeArgs args, QWidget *parent = nullptr);

    PlanUpgradeState *state() const { return m_state; }
    QPushButton *upgradeButton() const { return m_upgrade; }

    // The payment-method sheet, then the upgrade order with the chosen method.
    void onUpgradeTap();
    QCoro::Task<> payUpgrade(QString method);

private:
    void attachStores();
    void rebuild();
    void addNotUpgradeable();
    void addDiscountFailed();
    void addUpgradeForm();

    PlanUpgradeState *m_state = nullptr;
    PageFrame *m_frame = nullptr;
    QVBoxLayout *m_content = nullptr;
    QPushButton *m_upgrade = nullptr;
    bool m_accountAsked = false;
};

}  // namespace mirrow::app
