#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "store/plan.h"

class QLabel;
class QStackedWidget;

namespace mirrow::app {

class PlanList;
class StoreModel;
class StorePurchases;
class UserModel;

struct StorePurchasePanelArgs {
    std::optional<Plan> selectedPlan;
    // The store page's selection: a plan for the normal checkout, or none.
    std::function<void(std::optional<Plan>)> onSelect;
    std::optional<QString> planId;
    std::optional<QString> planPid;
    // Moves the page's tabs (0 regular, 1 VIP) when a preset plan is found.
    std::function<void(int)> showTab;
};

// The store page's plan area when it sells through the platform's in-app purchase store: a status text
// while the store is being reached or cannot be used (unless plans may show without it), otherwise the
// regular and VIP lists in platform-store mode, whose taps buy through the store or go to the page's
// normal checkout.
class StorePurchasePanel : public QWidget {
    Q_OBJECT
public:
    StorePurchasePanel(StoreModel *store, UserModel *users, StorePurchases *purchases, StorePurchasePanelArgs args,
                       QWidget *parent = nullptr);

    PlanList *planList(int tab) const { return tab == 1 ? m_vip : m_regular; }
    // The status text shown in place of the lists; hidden while they show.
    QLabel *statusLabel() const { return m_status; }
    void setCurrentTab(int tab);

    // The translation key of the status text for the store's availability (none: not known yet), or none
    // when the lists show: they do unless "no_iap_show_plan" is off or the review switch is on.
    static std::optional<QString> statusTextKey(std::optional<bool> storeAvailable, bool showPlansWithoutStore,
                                                bool reviewMode);

private:
    void showAvailability();

    StoreModel *m_store;
    StorePurchases *m_purchases;
    StorePurchasePanelArgs m_args;
    // Read once, when the panel is made.
    bool m_showPlansWithoutStore = true;
    bool m_selectedOnce = false;
    QLabel *m_status = nullptr;
    QStackedWidget *m_lists = nullptr;
    PlanList *m_regular = nullptr;
    PlanList *m_vip = nullptr;
};

}  // namespace mirrow::app
