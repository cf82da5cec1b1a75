#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/in_app_purchase.h"
#include "store/iap/pending_transactions.h"
#include "store/plan.h"
#include "ui/shell/dialogs/loading_overlay.h"

class QWidget;

namespace mirrow::app {

class StoreModel;
class UserModel;

// Purchases through the platform's in-app purchase store, one for the app: the buy step of the purchase
// panel, and every batch of the store's purchase updates, whose receipts go to the service one at a time and
// whose transactions are finished once the service accepted them, refused them for good, or the third
// delivery failed. Where the platform has no such store (Linux), the plug-in answers unavailable and
// nothing here buys.
class StorePurchases : public QObject {
    Q_OBJECT
public:
    struct Services {
        std::function<std::shared_ptr<platform::InAppPurchase>()> store;
        std::function<StoreModel *()> storeModel;
        std::function<UserModel *()> users;
        PendingTransactionStorage pending;
        // Milliseconds since the epoch.
        std::function<qint64()> now;
        std::function<QString()> bundleId;
        // The configuration's review switch ("app_review_switch").
        std::function<bool()> reviewMode;
        std::function<void(QString event, QVariantMap params)> logEvent;
        std::function<void(QVariantMap params)> logAttribution;
    };

    explicit StorePurchases(Services services, QObject *parent = nullptr);
    // The running app's: the registered plug-in, secure storage, the configuration, analytics.
    static Services appServices(std::function<StoreModel *()> storeModel, std::function<UserModel *()> users);

    // Transactions of the store's batches not finished yet.
    int unfinishedCount() const { return int(m_unfinished.size()); }
    bool overlayShowing() const { return m_overlay && !m_overlay->dismissed(); }
    // The last answer of canUseStorePurchase; false until one arrived.
    bool storePurchaseAvailable() const { return m_storePurchaseAvailable; }
    bool reviewMode() const { return m_services.reviewMode && m_services.reviewMode(); }

    // Whether plans with a platform-store product are bought through the store: asks the plug-in (false
    // where it has none) and keeps the answer.
    QCoro::Task<bool> canUseStorePurchase();

    // A plan tapped in the purchase panel: bought through the store when the store can be used and the plan
    // has a product there (or the review switch is on), the page's selection then cleared; otherwise handed
    // to the page's normal checkout through `select`.
    void selectPlanForStorePurchase(QWidget *context, const Plan &plan,
                                    const std::function<void(std::optional<Plan>)> &select);
    QCoro::Task<> buyStoreProduct(QWidget *context, Plan plan);

    // One batch of the store's purchase updates; `context` is the page whose dialogs and overlay show.
    QCoro::Task<> handlePurchaseUpdates(QWidget *context, QList<platform::PurchaseUpdate> updates);

signals:
    // A batch, a verification or a finished transaction changed the counts.
    void changed();

private:
    struct Verification {
        platform::PurchaseUpdate update;
        QString key;
        qint64 attempt = 0;
    };
    QCoro::Task<> verifyQueued(QPointer<QWidget> context);
    QCoro::Task<> verify(QPointer<QWidget> context, Verification verification);
    void receiptVerified(QWidget *context, const Verification &verification, const std::optional<Plan> &plan,
                         const QString &method);
    void receiptFailed(QWidget *context, const Verification &verification, const QString &method, QString message);
    void finishTransaction(const platform::PurchaseUpdate &update, const QString &key);
    void showOverlay(QWidget *context);
    void dismissOverlay();

    Services m_services;
    QSet<QString> m_unfinished;
    std::optional<LoadingOverlayController> m_overlay;
    bool m_buying = false;
    bool m_storePurchaseAvailable = false;
    QList<Verification> m_queue;
    bool m_verifying = false;
};

// The key of a transaction in "pendingTransactions": the product id followed by the purchase id.
QString transactionKey(const platform::PurchaseUpdate &update);

// The platform store refused to start a purchase: its message under "iap_store_purchase_error".
QCoro::Task<> showStorePurchaseErrorDialog(QWidget *context, QString message);
// Earlier purchases are still being completed: no new one starts.
QCoro::Task<> showPendingPurchaseDialog(QWidget *context);

}  // namespace mirrow::app
