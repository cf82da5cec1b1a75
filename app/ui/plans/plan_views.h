#pragma once

#include <functional>

class QWidget;

namespace mirrow::app {

struct Access;
class UserModel;

// Views of the plans page that other parts provide. Each holds the unconnected default until its owner
// installs it.
struct PlanViews {
    // The upgrade offer of the plan in use, shown under its row; null leaves the place empty.
    std::function<QWidget *(const Access &current, const UserModel *users, QWidget *parent)> planUpgradePrompt;

    static PlanViews defaults();
};

PlanViews &planViews();

}  // namespace mirrow::app
