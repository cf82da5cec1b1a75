#pragma once

#include <QJsonArray>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "store/plan.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mirrow::app {

class PlanCard;
class PooledRowsView;
class StoreModel;
class UserModel;

struct PlanListInputs {
    // "vip" shows the store's VIP plans; anything else its regular plans.
    QString planType;
    std::optional<Plan> selectedPlan;
    std::function<void(std::optional<Plan>)> onSelect;
    bool autoSelect = false;
    // Platform-store mode: cards show the store's prices while the store is available.
    bool withStore = false;
    // In platform-store mode, whether only plans with a platform-store product show.
    std::function<bool()> storeOnly;
    std::optional<QString> planId;
    std::optional<QString> planPid;
    // Moves the page's tab view to a tab (0 regular, 1 VIP) when a preset plan is found.
    std::function<void(int)> showTab;
};

// The regular or VIP plans of the store model as cards, one tap picking a plan, a refresh control above
// them, and the selection kept to what the store offers. Only the cards near the view are built: the
// service's list may be of any length.
class PlanList : public QWidget {
    Q_OBJECT
public:
    PlanList(StoreModel *store, UserModel *users, PlanListInputs inputs, QWidget *parent = nullptr);

    // Builds the cards anew for the page's current selection.
    void setSelectedPlan(const std::optional<Plan> &plan);
    // The cards built now: those in view and near it.
    QList<PlanCard *> cards() const;
    PooledRowsView *view() const { return m_view; }
    QPushButton *refreshButton() const { return m_refresh; }
    // The plans shown: a copy of the store's list, filtered, so no other page sees them change.
    QList<Plan> shownPlans() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Builds the cards when what they would show differs from the last build.
    void rebuild();
    // The card of the list's entry at `index`, in the skin's card layout.
    PlanCard *buildPlanCard(int index);
    void scheduleSelectionCheck();
    void checkSelection();
    QCoro::Task<> refresh();

    StoreModel *m_store;
    UserModel *m_users;
    PlanListInputs m_inputs;
    PooledRowsView *m_view = nullptr;
    QPushButton *m_refresh = nullptr;
    QLabel *m_refreshResult = nullptr;
    bool m_checkScheduled = false;
    // Plans changed while the list was hidden: it builds when shown.
    bool m_stale = false;
    // What the latest build's cards show: the plans (the store's own list while it has not changed), the store
    // mode, the look and the language.
    bool m_built = false;
    QList<Plan> m_plans;
    bool m_useStore = false;
    PlanStyle m_style{};
    QString m_language;
};

}  // namespace mirrow::app
