/*
 * Builds the plan status, check-in and share cards of the home screen, and the upgrade prompt of
 * the plans lists. The first two cards get a struct of callbacks, through which they reach the
 * tunnel, the host registry, the region ads and the configuration refresh. Both accessors at the
 * end hand out one object for the whole run.
 */
#include "account_card_wiring.h"

#include "api/hosts/host_registry.h"
#include "config_wiring.h"
#include "core/guarded_scope.h"
#include "core/service_locator.h"
#include "home_wiring.h"
#include "ui/store/upgrade/upgrade_entries.h"
#include "ui/plans/check_in_card.h"
#include "ui/plans/plan_status_card.h"
#include "ui/posters/share_home_card.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {
namespace {

class StorePlanUpgrades final : public PlanUpgradePrompts {
public:
    QWidget *planUpgradePrompt(const Access &current, const UserModel *users, QWidget *parent) override
    {
        return buildPlanUpgradePrompt(current, users, parent);
    }
};

}  // namespace

QWidget *AccountHomeCards::planStatusCard(QWidget *parent)
{
    PlanStatusServices services;
    services.turnOff = [] {
        auto &locator = ServiceLocator::instance();
        // Looked up when the card calls, not when it is built, so a controller that becomes ready
        // later is found; until then turning off does nothing.
        if (locator.isReady<VpnController>())
            detach(locator.get<VpnController>()->turnOff());
    };
    services.hostAnswered = [] { return HostRegistry::instance().hostConfirmed(); };
    return new PlanStatusCard(std::move(services), nullptr, parent);
}

QWidget *AccountHomeCards::checkInCard(QWidget *parent)
{
    CheckInServices services;
    // Binds to the ads object itself, not to `this`: that object must outlive the card.
    services.showRegionAd = [&ads = m_regionAds](const QString &region) { ads.showRegionAd(region); };
    services.refreshConfig = []() -> QCoro::Task<> { co_await uiConfigRefresh().refresh(); };
    return new CheckInCard(std::move(services), nullptr, parent);
}

QWidget *AccountHomeCards::shareHomeCard(QWidget *parent) { return new ShareHomeCard(parent); }

HomeCards &accountHomeCards()
{
    static AccountHomeCards cards(appRegionAds());
    return cards;
}

PlanUpgradePrompts &storePlanUpgrades()
{
    static StorePlanUpgrades upgrades;
    return upgrades;
}

}  // namespace mirrow::app
