#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace mirrow::platform {

struct StoreProduct {
    QString id;
    QString title;
    QString price;  // as the store shows it, with its currency
    QString currencyCode;
    QString currencySymbol;
    // The price as the store's decimal text ("4.99"); kept as text so that its cents stay exact.
    QString rawPrice;
    bool isSubscription = false;
    std::optional<int> periodCount;
    std::optional<QString> periodUnit;
};

struct PurchaseUpdate {
    QString productId;
    QString purchaseId;
    enum class Status { Pending, Purchased, Restored, Failed, Canceled } status = Status::Pending;
    QString errorText;
    // The receipt the service verifies, and where it comes from ("app_store", "google_play").
    QString verificationData;
    QString verificationSource;
    // Milliseconds since the epoch as the store writes them; may be empty or not a number.
    QString transactionDate;
    // The store delivers the transaction again until it is completed.
    bool needsCompletion = false;
};

// The platform's in-app purchase store. Where the platform has none, `isAvailable` answers false and every
// store operation raises `PlatformError`.
class InAppPurchase {
public:
    static constexpr const char *kKind = "in_app_purchase";
    using UpdatesListener = std::function<void(const QList<PurchaseUpdate> &updates)>;

    virtual ~InAppPurchase() = default;
    virtual QCoro::Task<bool> isAvailable() = 0;
    virtual QCoro::Task<QList<StoreProduct>> queryProducts(QStringList ids) = 0;
    // Starts a purchase for the account named `applicationUserName`; a consumable one is used up by the store
    // itself once completed. The outcome arrives as purchase updates.
    virtual QCoro::Task<> buy(QString productId, QString applicationUserName, bool consumable) = 0;
    // Finishes a delivered transaction, which the store then stops delivering.
    virtual QCoro::Task<> completePurchase(PurchaseUpdate update) = 0;
    // The stream of purchase updates; the id cancels the subscription.
    virtual int subscribe(UpdatesListener listener) = 0;
    virtual void unsubscribe(int id) = 0;
};

}  // namespace mirrow::platform
