#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace mirrow::platform {

struct StoreProduct {
    QString id;
    QString title;
    QString price;  // as the store shows it, with its currency
    QString currencyCode;
    qint64 rawPriceMinor = 0;
};

struct PurchaseUpdate {
    QString productId;
    QString purchaseId;
    enum class Status { Pending, Purchased, Restored, Failed, Canceled } status = Status::Pending;
    QString errorText;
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
    virtual QCoro::Task<> buy(QString productId) = 0;
    virtual QCoro::Task<> completePurchase(QString purchaseId) = 0;
    // The stream of purchase updates; the id cancels the subscription.
    virtual int subscribe(UpdatesListener listener) = 0;
    virtual void unsubscribe(int id) = 0;
};

}  // namespace mirrow::platform
