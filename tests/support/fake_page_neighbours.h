#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

#include "config/config_refresh.h"
#include "startup/config_wiring.h"
#include "startup/home_wiring.h"
#include "startup/navigation_wiring.h"
#include "startup/session_wiring.h"
#include "startup/shell_wiring.h"
#include "ui/home/guest_dialogs.h"
#include "ui/loading/splash_state.h"
#include "ui/navigator_root_view.h"
#include "ui/root_app.h"
#include "ui/shell/update_download_dialog.h"
#include "ui/store/store_model_services.h"

namespace mirrow::test {

// The pages' neighbours as a test holds them: the region ads are recorded, and nothing else reaches another
// part of the app (no host work, tour or top-sites sheet; no card, web view, footer ad or upgrade offer, so
// their places stay empty). The account-required dialog is the home screen's own: it shows after it is
// counted. The start checks and the store's purchases are the program's. The configuration the pages, the
// update check and the identity switch refresh starts no dependents; the screen is the app's root view, and the
// update's download dialog the kit's. A test puts a part of the program,
// or one of its own, in place of any of them by pointing its member at it before the root view is built.
class FakePageNeighbours final : public app::HomeHostRecovery,
                                 public app::HomeStartChecks,
                                 public app::RegionAdRequests,
                                 public app::HomeTours,
                                 public app::AccountRequiredAsk,
                                 public app::TopSitesSheet,
                                 public app::HomeCards,
                                 public app::HeaderWebViews,
                                 public app::PlacementAdViews,
                                 public app::PlanUpgradePrompts,
                                 public app::SplashStarter {
public:
    FakePageNeighbours() = default;
    // Its parts point at itself.
    FakePageNeighbours(const FakePageNeighbours &) = delete;
    FakePageNeighbours &operator=(const FakePageNeighbours &) = delete;

    // The regions whose ad was asked for, in order.
    QStringList regionAdsShown;
    int accountRequiredShown = 0;
    // How often a loading page of "/init" started the splash road, which stays still here.
    int splashStarts = 0;

    app::HomeHostRecovery *host = this;
    app::HomeStartChecks *startChecks = &app::uiHomeNeighbours();
    app::RegionAdRequests *regionAds = this;
    app::HomeTours *tours = this;
    app::AccountRequiredAsk *accountRequired = this;
    app::TopSitesSheet *topSites = this;
    app::PurchaseUpdateHandler *purchases = &app::uiHomeNeighbours();
    app::HomeCards *cards = this;
    app::HeaderWebViews *webViews = this;
    app::PlacementAdViews *adViews = this;
    app::PlanUpgradePrompts *upgrades = this;
    app::SplashStarter *splash = this;
    app::ConfigRefresh noConfig{app::noConfigDependents()};
    app::ConfigRefresh *config = &noConfig;
    app::RootView *screen = &app::appRootView();

    QCoro::Task<> reacquireSilently() override { co_return; }
    void startRetryTimer(QPointer<QTimer> &, QObject *) override {}
    // Complete at once, when a test points `startChecks` here.
    QCoro::Task<> checkChannelSourceReset() override { co_return; }
    QCoro::Task<> checkForUpdateAutomatically() override { co_return; }
    void showRegionAd(const QString &region) override { regionAdsShown.append(region); }
    void showProductTour(QWidget *, const QString &) override {}
    QCoro::Task<> showAccountRequired(QWidget *context) override
    {
        ++accountRequiredShown;
        co_await app::showAccountRequiredDialog(context);
    }
    void openTopSitesSheet(QWidget *) override {}
    QWidget *planStatusCard(QWidget *) override { return nullptr; }
    QWidget *checkInCard(QWidget *) override { return nullptr; }
    QWidget *shareHomeCard(QWidget *) override { return nullptr; }
    QWidget *webSearchBar(QWidget *) override { return nullptr; }
    QWidget *bookmarksSection(QWidget *) override { return nullptr; }
    QWidget *adView(const QJsonObject &, std::function<void()>, QWidget *) override { return nullptr; }
    QWidget *planUpgradePrompt(const app::Access &, const app::UserModel *, QWidget *) override { return nullptr; }
    void startSplash(std::shared_ptr<app::SplashState>) override { ++splashStarts; }

    app::HomeDependencies homeDependencies()
    {
        return app::HomeDependencies{*host,     *startChecks, *regionAds, *tours, *accountRequired,
                                     *topSites, *purchases,   *config,    *screen,
                                     app::HomeViews{*cards, *webViews, *adViews}};
    }
    app::PageDependencies dependencies()
    {
        return app::PageDependencies{homeDependencies(), app::PlansDependencies{*upgrades}, *regionAds, *webViews,
                                     *splash,            *config,                           updateDependencies()};
    }
    app::UpdateDependencies updateDependencies()
    {
        return app::UpdateDependencies{*screen, *config, app::kitUpdateDialogs()};
    }
    // The program's identity switch followers, with this configuration.
    app::IdentitySwitchDependencies identitySwitchDependencies()
    {
        return app::IdentitySwitchDependencies{app::uiIdentitySwitchFollowers(), *config};
    }
    // The root view as the program builds it over `session` (its node store, navigation, shell and identity
    // switch), with these for its pages.
    app::RootDependencies rootDependencies(app::SessionDependencies session = app::uiSessionDependencies())
    {
        return app::RootDependencies{
            std::move(session),         app::uiNodesDependencies(),          app::uiNavigationDependencies(),
            app::uiShellDependencies(), identitySwitchDependencies(),        dependencies(),
            app::appStoreServices()};
    }
};

}  // namespace mirrow::test
