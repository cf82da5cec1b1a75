#pragma once

#include "ui/content/region_ad_requests.h"
#include "ui/home/views/home_views.h"
#include "ui/plans/plans_dependencies.h"

namespace mirrow::app {

// The program's home cards: the plan status and check-in cards, with the tunnel, the API host's state, the
// region ads and the configuration refresh they reach, and the share card; each card follows the account
// store of the view tree it stands in.
class AccountHomeCards final : public HomeCards {
public:
    // `regionAds`: where the check-in asks for its ad.
    explicit AccountHomeCards(RegionAdRequests &regionAds) : m_regionAds(regionAds) {}

    QWidget *planStatusCard(QWidget *parent) override;
    QWidget *checkInCard(QWidget *parent) override;
    QWidget *shareHomeCard(QWidget *parent) override;

private:
    RegionAdRequests &m_regionAds;
};

// The UI context's one, over the program's region ads.
HomeCards &accountHomeCards();

// The store's upgrade offer under the plan in use on the plans lists.
PlanUpgradePrompts &storePlanUpgrades();

}  // namespace mirrow::app
