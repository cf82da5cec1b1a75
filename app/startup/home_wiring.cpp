/*
 * Supplies the objects and bundles of references through which the home screen and the root view's
 * pages reach the rest of the program. The adapters and UiHomeNeighbours are function-local
 * statics, built on first use and handed out by reference, so the bundles share the same
 * instances. uiPageDependencies gathers the page bundles, and its home part comes from
 * uiHomeDependencies. Purchase updates pass through the shared UiHomeNeighbours, which drops them
 * unless attach has given it a living StorePurchases.
 */
#include "home_wiring.h"

#include <QApplication>

#include "account_card_wiring.h"
#include "config_wiring.h"
#include "content_wiring.h"
#include "splash_wiring.h"
#include "tour_wiring.h"
#include "api/session/user_model.h"
#include "core/config/channel_reset.h"
#include "core/router/store_providers.h"
#include "startup/splash/host_reacquisition.h"
#include "ui/store/store_purchases.h"
#include "ui/content/ad_view.h"
#include "ui/content/region_ads.h"
#include "ui/home/guest_dialogs.h"
#include "ui/home/home_footer.h"
#include "ui/home/home_page_state.h"
#include "ui/navigator_root_view.h"
#include "ui/web/bookmarks_model.h"
#include "ui/web/bookmarks_section.h"
#include "ui/web/top_sites_page.h"
#include "ui/web/web_search_bar.h"
#include "vpn/update/update_check.h"

namespace mirrow::app {
namespace {

class ContentRegionAds final : public RegionAdRequests {
public:
    void showRegionAd(const QString &region) override { showRegionAdLater(region); }
};

class WebHeaderViews final : public HeaderWebViews {
public:
    QWidget *webSearchBar(QWidget *parent) override { return new WebSearchBar(parent); }
    QWidget *bookmarksSection(QWidget *parent) override
    {
        // Built at the first request and parented to the application, so the list outlives the
        // section that caused it and later sections share it. The QPointer turns null if the model
        // is destroyed, and the next request then builds a new one.
        if (!m_bookmarks)
            m_bookmarks = new BookmarksModel(BookmarkStore::standard(), qApp);
        return new BookmarksSection(m_bookmarks, parent);
    }

private:
    QPointer<BookmarksModel> m_bookmarks;
};

class FooterAdViews final : public PlacementAdViews {
public:
    QWidget *adView(const QJsonObject &item, std::function<void()> onClose, QWidget *parent) override
    {
        // The user model is looked up from the parent, so without a parent the ad view gets its
        // dependencies with a null user model.
        UserModel *users = parent ? readStore<UserModel>(parent) : nullptr;
        return new AdView(PlacementPick{QString::fromLatin1(HomeFooter::kPlacement), item}, nullptr, std::move(onClose),
                          AdViewDeps::standard(users), parent);
    }
};

}  // namespace

RegionAdRequests &appRegionAds()
{
    static ContentRegionAds ads;
    return ads;
}

HeaderWebViews &appHeaderWebViews()
{
    static WebHeaderViews views;
    return views;
}

PlacementAdViews &appFooterAdViews()
{
    static FooterAdViews views;
    return views;
}

QCoro::Task<> UiHomeNeighbours::reacquireSilently()
{
    ReacquireOptions options;
    options.silent = true;
    co_await reacquireHost(uiSplashDependencies(), options);
}

void UiHomeNeighbours::startRetryTimer(QPointer<QTimer> &timer, QObject *owner) {
    startHostRetryTimer(uiSplashDependencies(), timer, owner);
}

// The app:: qualifier is needed: inside the class the bare name finds this member, which takes no
// argument, and hides the free function.
QCoro::Task<> UiHomeNeighbours::checkChannelSourceReset() { co_await app::checkChannelSourceReset(appRootView()); }

QCoro::Task<> UiHomeNeighbours::checkForUpdateAutomatically()
{
    co_await app::checkForUpdateAutomatically(uiUpdateDependencies());
}

QCoro::Task<> UiHomeNeighbours::showAccountRequired(QWidget *context) { co_await showAccountRequiredDialog(context); }

void UiHomeNeighbours::openTopSitesSheet(QWidget *context)
{
    openTopSitesDialog(context, appHeaderWebViews(), appRootView());
}

QCoro::Task<> UiHomeNeighbours::handlePurchaseUpdates(std::shared_ptr<HomePageState> home,
                                                      QList<platform::PurchaseUpdate> updates)
{
    const QPointer<StorePurchases> purchases = m_purchases;
    // Updates are dropped when no store is attached, when it has been destroyed, or when home is
    // null. A home that is no longer mounted still has its updates handled, only with a null page.
    // The coroutine holds home by value, which keeps the state alive while it is suspended.
    if (purchases && home)
        co_await purchases->handlePurchaseUpdates(home->mounted() ? home->page() : nullptr, std::move(updates));
}

void UiHomeNeighbours::attach(StorePurchases *purchases) { m_purchases = purchases; }

UiHomeNeighbours &uiHomeNeighbours()
{
    static UiHomeNeighbours neighbours;
    return neighbours;
}

HomeDependencies uiHomeDependencies()
{
    UiHomeNeighbours &neighbours = uiHomeNeighbours();
    // The order has to match the members of HomeDependencies. The one neighbours object fills five
    // places because it implements five of the interfaces, so an attach on it reaches this bundle
    // too.
    return HomeDependencies{neighbours,        neighbours, appRegionAds(), uiTourRequests(), neighbours, neighbours,
                            neighbours,        uiConfigRefresh(), appRootView(),
                            HomeViews{accountHomeCards(), appHeaderWebViews(), appFooterAdViews()}};
}

PlansDependencies uiPlansDependencies() { return PlansDependencies{storePlanUpgrades()}; }

PageDependencies uiPageDependencies()
{
    return PageDependencies{uiHomeDependencies(), uiPlansDependencies(), appRegionAds(), appHeaderWebViews(),
                            uiSplashRoad(),       uiConfigRefresh(),     uiUpdateDependencies()};
}

}  // namespace mirrow::app
