#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/field_map.h"
#include "api/session/session_options.h"
#include "core/listenable.h"
#include "plan.h"

namespace mirrow {
class AsyncEvent;
namespace platform {
class InAppPurchase;
struct StoreProduct;
}  // namespace platform
}  // namespace mirrow

namespace mirrow::app {

class ApiClient;
class UserModel;

// A platform-store product of a plan load, and the plan it belongs to once one is matched.
struct StoreProductEntry {
    std::shared_ptr<platform::StoreProduct> productDetail;
    std::optional<Plan> plan;
};

struct PlanLoadOptions {
    // Ask the platform store about the plans' products too.
    bool withStoreProducts = false;
    // A load of the same kind younger than this is fresh; without one every call fetches.
    std::optional<std::chrono::milliseconds> maxAge;
    // Hears a failed load (not a session the service ended, which the session handles).
    ErrorCallback onError;
};

// The store's plans, products and pay request: one instance, provided by the root view to every page.
class StoreModel : public Listenable {
public:
    // What the model uses of the rest of the app, handed in by whoever builds it.
    struct Services {
        std::shared_ptr<ApiClient> api;
        // The app-wide user model: the session token and the end of a session the service refused.
        std::function<UserModel *()> users;
        // The interface language a plans reply is in.
        std::function<QString()> language;
        // The platform's purchase store, asked for on first use; null where there is none.
        std::function<std::shared_ptr<platform::InAppPurchase>()> purchases;
        // Tells the user that the store's product query failed, with its message; the load goes on.
        std::function<void(const QString &message)> productsFailed;
    };

    StoreModel(Services services, QObject *parent = nullptr);
    ~StoreModel() override;

    const QJsonObject &plansReply() const { return m_plansReply; }
    const QList<Plan> &regularPlans() const { return m_regularPlans; }
    const QList<Plan> &vipPlans() const { return m_vipPlans; }
    const QList<Plan> &pointPlans() const { return m_pointPlans; }
    // The lists in the order a load hands them over: point, regular, VIP plans.
    QList<Plan> loadedPlans() const;
    const QMap<QString, StoreProductEntry> &storeProducts() const { return m_storeProducts; }
    std::optional<bool> storeAvailable() const { return m_storeAvailable; }
    bool loading() const { return m_loadsRunning > 0; }
    bool paying() const { return m_paying; }
    UserModel *userModel() const;

    // Fetches the plans of `kind` ("", "buy" or "point"; anything else is "buy"). Completes when that kind's
    // lists are current: at once when they are fresh, after the running request of the kind when one runs,
    // else after its own. True when the lists are current; false when the load failed, its error having
    // gone the store's error way. The lists change only when a whole reply was read.
    QCoro::Task<bool> loadPlans(QString kind, std::optional<QString> token, PlanLoadOptions options = {});
    // The pay request for `method` with the caller's order fields. The service's reply map, or none when it
    // failed: the error went to `onError` (or ended the session) once. A request while one runs fails with
    // a busy error.
    QCoro::Task<std::optional<QJsonObject>> payOrder(QString method, FieldMap order, ErrorCallback onError = {});
    // Validates the coupons of `fields` ("pid", "currency", "link", "coupons"); as payOrder for failures.
    QCoro::Task<std::optional<QJsonObject>> validateCoupon(FieldMap fields, ErrorCallback onError = {});

    // Whether the platform's purchase store is there, asked once a run and then remembered; `notify` tells
    // the listeners when the answer is new. Loads with products ask it themselves.
    QCoro::Task<bool> askStoreAvailability(bool notify = true);

    // Empties the plans and products, makes the next load of every kind in every language ask the service,
    // and notifies. The busy flags and the store's availability stay (a running request still ends them).
    void resetStoreModel();

private:
    struct LoadRun;
    QCoro::Task<bool> runLoad(QString kind, std::optional<QString> token, PlanLoadOptions options,
                              std::shared_ptr<LoadRun> run);
    QCoro::Task<> askStoreProducts(QStringList wanted, bool withStoreProducts, const std::optional<QString> &token);
    std::shared_ptr<platform::InAppPurchase> purchaseStore();
    std::optional<QString> sessionToken() const;

    Services m_services;
    std::shared_ptr<platform::InAppPurchase> m_purchases;
    bool m_purchasesAsked = false;
    QJsonObject m_plansReply;
    QList<Plan> m_regularPlans;
    QList<Plan> m_vipPlans;
    QList<Plan> m_pointPlans;
    QMap<QString, StoreProductEntry> m_storeProducts;
    std::optional<bool> m_storeAvailable;
    // The running load of each kind; a load of that kind while one runs waits for it.
    QMap<QString, std::shared_ptr<LoadRun>> m_runs;
    int m_loadsRunning = 0;
    bool m_paying = false;
};

// The normalised plan kind: "", "buy" or "point".
QString planKind(const QString &kind);
// Sorts by weight ascending, then yuan price descending, then price id (as an integer) descending.
void sortPlans(QList<Plan> &plans);

}  // namespace mirrow::app
