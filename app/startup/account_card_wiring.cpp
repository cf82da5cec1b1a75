#include "account_card_wiring.h"

#include "api/hosts/host_registry.h"
#include "config/config_refresh.h"
#include "core/guarded_scope.h"
#include "core/service_locator.h"
#include "ui/home/home_hooks.h"
#include "ui/home/views/home_view_factories.h"
#include "ui/store/upgrade/upgrade_entries.h"
#include "ui/plans/check_in_card.h"
#include "ui/plans/plan_views.h"
#include "ui/plans/plan_status_card.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {

void installAccountCards()
{
    HomeViewFactories &factories = homeViewFactories();
    factories.planStatusCard = [](QWidget *parent) -> QWidget * {
        PlanStatusServices services;
        services.turnOff = [] {
            auto &locator = ServiceLocator::instance();
            if (locator.isReady<VpnController>())
                detach(locator.get<VpnController>()->turnOff());
        };
        services.hostAnswered = [] { return HostRegistry::instance().hostConfirmed(); };
        return new PlanStatusCard(std::move(services), nullptr, parent);
    };
    factories.checkInCard = [](QWidget *parent) -> QWidget * {
        CheckInServices services;
        services.showRegionAd = [](const QString &region) { homeHooks().showRegionAd(region); };
        services.refreshConfig = []() -> QCoro::Task<> { co_await refreshConfig(); };
        return new CheckInCard(std::move(services), nullptr, parent);
    };
}

void installPlanUpgradeViews()
{
    planViews().planUpgradePrompt = [](const Access &current, const UserModel *users, QWidget *parent) {
        return buildPlanUpgradePrompt(current, users, parent);
    };
}

}  // namespace mirrow::app
