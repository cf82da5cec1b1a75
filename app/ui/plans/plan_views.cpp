/*
 * Keeps one shared set of replaceable view factories, filled with unconnected defaults on first
 * use.
 */
#include "plan_views.h"

#include "core/wiring/unconnected.h"

namespace mirrow::app {

PlanViews PlanViews::defaults()
{
    PlanViews views;
    leaveUnconnected(views.planUpgradePrompt, "planUpgradePrompt");
    return views;
}

PlanViews &planViews()
{
    static PlanViews views = PlanViews::defaults();
    return views;
}

}  // namespace mirrow::app
