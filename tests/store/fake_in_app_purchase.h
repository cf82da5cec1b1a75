#pragma once

// A platform purchase store the test scripts: its availability, its products, a refusal of the next buy
// call, and the batches of updates it delivers; it records buys and completions.
#include <QList>
#include <QMap>
#include <QStringList>

#include "engine/async/async_result.h"
#include "engine/platform/in_app_purchase.h"
#include "engine/platform/platform_error.h"

namespace mirrow::test {

class FakeInAppPurchase final : public platform::InAppPurchase {
public:
    struct Buy {
        QString productId;
        QString applicationUserName;
        bool consumable = false;
    };

    bool available = true;
    // When set, the availability answer waits for it.
    std::shared_ptr<AsyncEvent> availabilityGate;
    QList<platform::StoreProduct> products;
    // The product query fails with this message.
    std::optional<QString> queryError;
    // The next buy call fails with this message.
    std::optional<QString> buyRefusal;
    QStringList asked;
    QList<Buy> buys;
    QList<platform::PurchaseUpdate> completed;

    QCoro::Task<bool> isAvailable() override
    {
        if (const std::shared_ptr<AsyncEvent> gate = availabilityGate)
            co_await *gate;
        co_return available;
    }
    QCoro::Task<QList<platform::StoreProduct>> queryProducts(QStringList ids) override
    {
        asked = ids;
        if (queryError)
            throw platform::PlatformError(*queryError);
        QList<platform::StoreProduct> found;
        for (const platform::StoreProduct &product : products)
            if (ids.contains(product.id))
                found.append(product);
        co_return found;
    }
    QCoro::Task<> buy(QString productId, QString applicationUserName, bool consumable) override
    {
        if (const std::optional<QString> refusal = std::exchange(buyRefusal, std::nullopt))
            throw platform::PlatformError(*refusal);
        buys.append({productId, applicationUserName, consumable});
        co_return;
    }
    QCoro::Task<> completePurchase(platform::PurchaseUpdate update) override
    {
        completed.append(update);
        co_return;
    }
    int subscribe(UpdatesListener listener) override
    {
        m_listeners.insert(++m_next, std::move(listener));
        return m_next;
    }
    void unsubscribe(int id) override { m_listeners.remove(id); }
    int subscribers() const { return int(m_listeners.size()); }

    // Delivers a batch to every subscriber.
    void deliver(const QList<platform::PurchaseUpdate> &updates)
    {
        for (const UpdatesListener &listener : m_listeners)
            listener(updates);
    }

private:
    QMap<int, UpdatesListener> m_listeners;
    int m_next = 0;
};

}  // namespace mirrow::test
