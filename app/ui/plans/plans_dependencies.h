#pragma once

class QWidget;

namespace mirrow::app {

struct Access;
class UserModel;

// The store's upgrade offer of the plan in use, shown under its row; null leaves the place empty.
class PlanUpgradePrompts {
public:
    virtual ~PlanUpgradePrompts() = default;
    virtual QWidget *planUpgradePrompt(const Access &current, const UserModel *users, QWidget *parent) = 0;
};

// Everything the plans list (MyPlansSection, on the plans and the account page) takes from the parts around
// it; built in app/startup/ alone. The reference outlives every list made with it.
struct PlansDependencies {
    PlanUpgradePrompts &upgrades;
};

}  // namespace mirrow::app
