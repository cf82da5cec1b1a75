#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

#include "config/config_refresh.h"
#include "core/navigation/root_view.h"
#include "platform/in_app_purchase.h"
#include "ui/content/region_ad_requests.h"
#include "ui/home/views/home_views.h"

class QObject;
class QTimer;
class QWidget;

namespace mirrow::app {

class HomePageState;

// The start-up's work of finding a working API host again.
class HomeHostRecovery {
public:
    virtual ~HomeHostRecovery() = default;
    // Finds a working API host again without overlay or dialogs.
    virtual QCoro::Task<> reacquireSilently() = 0;
    // (Re)starts the screen's API host retry timer in `timer`, owned by `owner`.
    virtual void startRetryTimer(QPointer<QTimer> &timer, QObject *owner) = 0;
};

// The checks the home screen runs once after its first frame.
class HomeStartChecks {
public:
    virtual ~HomeStartChecks() = default;
    // Whether the configuration orders the channel and source reset, and the reset itself.
    virtual QCoro::Task<> checkChannelSourceReset() = 0;
    // The automatic update check, by the configured policy.
    virtual QCoro::Task<> checkForUpdateAutomatically() = 0;
};

// The product tour of a page, shown over `context`.
class HomeTours {
public:
    virtual ~HomeTours() = default;
    virtual void showProductTour(QWidget *context, const QString &page) = 0;
};

// The dialog that asks a guest to sign in or sign up (one at a time); its answer opens the page. Completes
// once it has closed and its answer has been acted on.
class AccountRequiredAsk {
public:
    virtual ~AccountRequiredAsk() = default;
    virtual QCoro::Task<> showAccountRequired(QWidget *context) = 0;
};

// The top-sites page as a dialog layer over the home screen, after a verified connection.
class TopSitesSheet {
public:
    virtual ~TopSitesSheet() = default;
    virtual void openTopSitesSheet(QWidget *context) = 0;
};

// The store's handler of the platform store's purchase updates, which arrive while the home screen is up.
class PurchaseUpdateHandler {
public:
    virtual ~PurchaseUpdateHandler() = default;
    virtual QCoro::Task<> handlePurchaseUpdates(std::shared_ptr<HomePageState> home,
                                                QList<platform::PurchaseUpdate> updates) = 0;
};

// Everything the home screen (HomePage and its HomePageState) takes from the parts around it; built in
// app/startup/ alone. The references outlive every home screen made with them.
struct HomeDependencies {
    HomeHostRecovery &host;
    HomeStartChecks &startChecks;
    RegionAdRequests &regionAds;
    HomeTours &tours;
    AccountRequiredAsk &accountRequired;
    TopSitesSheet &topSites;
    PurchaseUpdateHandler &purchases;
    // The configuration the guest trial and a return to the screen bring up to date.
    ConfigRefresh &config;
    // The screen the home screen stands on: the footer's pictures are fetched ahead while it is up.
    RootView &root;
    HomeViews views;
};

}  // namespace mirrow::app
