#pragma once

#include <QPointer>
#include <QWidget>

namespace mirrow::app {

class AccessModel;
class IconLabelButton;
class UserModel;
struct Access;

// Under the plan in use on the plans page: "add a device" (the upgrade page for this plan with one device
// more) and the upgrade itself.
class PlanUpgradePrompt : public QWidget {
    Q_OBJECT
public:
    explicit PlanUpgradePrompt(const Access &order, QWidget *parent = nullptr);
};

// The prompt for `order`; null when the upgrade is not offered for it.
QWidget *buildPlanUpgradePrompt(const Access &order, const UserModel *users, QWidget *parent = nullptr);

// The store page's app-bar button to the upgrade page: shown while the user's current order is among the
// enabled accesses, was made for this app, and the upgrade is offered; it follows both stores.
class StoreUpgradeAction : public QWidget {
    Q_OBJECT
public:
    explicit StoreUpgradeAction(QWidget *parent = nullptr);
    void attach(UserModel *users, AccessModel *accesses);

private:
    void follow();

    QPointer<UserModel> m_users;
    QPointer<AccessModel> m_accesses;
    IconLabelButton *m_button = nullptr;
};

}  // namespace mirrow::app
