#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <memory>

#include "platform/in_app_purchase.h"

class QObject;
class QWidget;

namespace mirrow::app {

class HomePageState;

// What the home screen starts in parts of the app above it or not built yet. The composition root fills
// the entries it has (installHomeWiring); each default does nothing and completes at once, so the screen
// works before the part behind an entry exists.
struct HomeHooks {
    // Finds a working API host again without overlay or dialogs.
    std::function<QCoro::Task<>()> reacquireHostSilently;
    // (Re)starts the screen's API host retry timer in `timer`, owned by `owner`.
    std::function<void(QPointer<QTimer> &timer, QObject *owner)> startHostRetryTimer;
    // The advertisement of a region ("connect", "guest", "wakeup").
    std::function<void(const QString &region)> showRegionAd;
    // The product tour of a page.
    std::function<void(QWidget *context, const QString &page)> showProductTour;
    // The dialog that asks a guest to sign in or sign up (one at a time); its answer opens the page.
    std::function<QCoro::Task<>(QWidget *context)> showAccountRequired;
    // The top-sites page as a dialog layer over the home screen.
    std::function<void(QWidget *context)> openTopSitesSheet;
    // The channel-source reset check of the app core.
    std::function<QCoro::Task<>()> checkChannelSourceReset;
    // The automatic update check.
    std::function<QCoro::Task<>()> checkForUpdateAutomatically;

    // The store's handler of purchase updates, run on the home screen where they arrive.
    std::function<QCoro::Task<>(std::shared_ptr<HomePageState> home, QList<platform::PurchaseUpdate> updates)>
        handlePurchaseUpdates;

    static HomeHooks defaults();
};

HomeHooks &homeHooks();

// The account-required dialog the home screen shows until the account screens bring their own.
QCoro::Task<> defaultShowAccountRequired(QWidget *context);

}  // namespace mirrow::app
