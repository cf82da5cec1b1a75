#pragma once

#include <QPointer>

#include "ui/routes.h"
#include "ui/home/home_dependencies.h"

namespace mirrow::app {

class StorePurchases;

// The program's region ads: the next ad of the region, as the content area shows it, not waited for.
RegionAdRequests &appRegionAds();

// The program's web search bar and bookmarks (one list of bookmarks for every section that shows them), and
// its ad view of the home screen's footer items.
HeaderWebViews &appHeaderWebViews();
PlacementAdViews &appFooterAdViews();

// What the home screen reaches in the start-up, the top sites and the store: the silent host reacquisition
// and the API host retry timer, the channel-source and update checks over the app's root view, the
// account-required dialog, the top-sites sheet, and the root view's store purchases once they exist (until
// then a purchase update goes nowhere).
class UiHomeNeighbours final : public HomeHostRecovery,
                               public HomeStartChecks,
                               public AccountRequiredAsk,
                               public TopSitesSheet,
                               public PurchaseUpdateHandler {
public:
    QCoro::Task<> reacquireSilently() override;
    void startRetryTimer(QPointer<QTimer> &timer, QObject *owner) override;
    QCoro::Task<> checkChannelSourceReset() override;
    QCoro::Task<> checkForUpdateAutomatically() override;
    QCoro::Task<> showAccountRequired(QWidget *context) override;
    void openTopSitesSheet(QWidget *context) override;
    QCoro::Task<> handlePurchaseUpdates(std::shared_ptr<HomePageState> home,
                                        QList<platform::PurchaseUpdate> updates) override;

    void attach(StorePurchases *purchases);

private:
    QPointer<StorePurchases> m_purchases;
};

// The UI context's one.
UiHomeNeighbours &uiHomeNeighbours();

// The home screen of the root view: the UI's neighbours and tours, the program's cards, web views and footer
// ads.
HomeDependencies uiHomeDependencies();

// The plans lists of the root view: the store's upgrade offer.
PlansDependencies uiPlansDependencies();

// Everything the root view's pages take.
PageDependencies uiPageDependencies();

}  // namespace mirrow::app
