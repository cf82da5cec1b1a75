/*
 * Loads the plan lists, ties them to platform-store products, and sends payments and coupon
 * checks. loadPlans joins a running load of the same kind or starts runLoad, which fetches, parses
 * and stores the reply and then has askStoreProducts query and match the products. The model may
 * be destroyed while a coroutine is suspended, so each holds a QPointer to it and tests that
 * before touching members again. Request failures are kept as exception pointers and handed to
 * handleStoreError once the state is settled.
 */
#include "store_model.h"

#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <algorithm>

#include "api/api_client.h"
#include "api/endpoints/catalogue_endpoints.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/report_to.h"
#include "core/i18n/locale_model.h"
#include "core/logs/app_log.h"
#include "core/message_error.h"
#include "engine/async/async_result.h"
#include "engine/platform/in_app_purchase.h"
#include "iap/store_products.h"
#include "prices.h"
#include "store_errors.h"

namespace mirrow::app {
namespace {

// The kind is appended to this, so the sections are "plans", "plansbuy" and "planspoint".
const QString kPlansSection = QStringLiteral("plans");

// A plans reply whose list cannot be read; the lists keep what they had.
class PlansReplyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One reply sorted into its three lists, with the product ids its plans name, each once and in
// order of first appearance.
struct ParsedPlans {
    QList<Plan> regular;
    QList<Plan> vip;
    QList<Plan> point;
    QStringList wantedProducts;
};

ParsedPlans parsePlans(const QJsonObject &reply)
{
    const QJsonValue prices = reply.value(QLatin1String("prices"));
    // A missing or null list is accepted and gives empty lists; another type is refused. One bad
    // entry fails the whole reply, before runLoad has replaced anything.
    if (!prices.isUndefined() && !prices.isNull() && !prices.isArray())
        throw PlansReplyError("the plans reply's \"prices\" is not a list");
    ParsedPlans parsed;
    QSet<QString> wanted;
    for (const QJsonValue &entry : prices.toArray()) {
        if (!entry.isObject())
            throw PlansReplyError("a plans entry is not a map");
        Plan plan = planFromJson(entry.toObject());
        // Must run before the plan is moved into its list below. The set answers whether an id was
        // seen; the list keeps the order.
        for (const QString &id : plan.storeProductIds)
            if (!wanted.contains(id)) {
                wanted.insert(id);
                parsed.wantedProducts.append(id);
            }
        // Points are tested first, so a VIP plan bought with points lands in the point list.
        if (plan.isPointPlan())
            parsed.point.append(std::move(plan));
        else if (plan.isVip())
            parsed.vip.append(std::move(plan));
        else
            parsed.regular.append(std::move(plan));
    }
    sortPlans(parsed.regular);
    sortPlans(parsed.vip);
    sortPlans(parsed.point);
    return parsed;
}

qint64 pidNumber(const Plan &plan)
{
    // A missing pid, or one that is no number, sorts as 0.
    bool ok = false;
    const qint64 number = plan.pid.value_or(QString()).toLongLong(&ok);
    return ok ? number : 0;
}

}  // namespace

// One running load of a kind: the loads of that kind asked for meanwhile wait for its outcome.
struct StoreModel::LoadRun {
    // Set after succeeded is written, because waiters read that as soon as they wake. They share
    // ownership of the run, so it outlives its removal from the model.
    AsyncEvent done;
    bool succeeded = false;
};

QString planKind(const QString &kind)
{
    // Any other kind, such as "vip", becomes "buy" and so shares that kind's run and freshness
    // mark.
    if (kind.isEmpty() || kind == QLatin1String("point"))
        return kind;
    return QStringLiteral("buy");
}

void sortPlans(QList<Plan> &plans)
{
    // Smaller weight first, then the dearer plan, then the higher pid; full ties keep the
    // service's order. With equal weights, 2000 comes before 1000.
    std::stable_sort(plans.begin(), plans.end(), [](const Plan &a, const Plan &b) {
        if (a.weight != b.weight)
            return a.weight < b.weight;
        if (a.rmb != b.rmb)
            return a.rmb > b.rmb;
        return pidNumber(a) > pidNumber(b);
    });
}

StoreModel::StoreModel(Services services, QObject *parent) : Listenable(parent), m_services(std::move(services)) {}

StoreModel::~StoreModel()
{
    // Loads still waited on end as failed: nothing is left suspended on a model that is gone.
    for (const std::shared_ptr<LoadRun> &run : std::as_const(m_runs))
        run->done.set();
}

QList<Plan> StoreModel::loadedPlans() const { return m_pointPlans + m_regularPlans + m_vipPlans; }

UserModel *StoreModel::userModel() const { return m_services.users ? m_services.users() : nullptr; }

std::optional<QString> StoreModel::sessionToken() const
{
    const UserModel *users = userModel();
    if (!users || !users->user())
        return std::nullopt;
    return users->user()->token;
}

std::shared_ptr<platform::InAppPurchase> StoreModel::purchaseStore()
{
    // The flag, not the pointer, records the question, so a null answer is not asked for again.
    if (!m_purchasesAsked) {
        m_purchasesAsked = true;
        m_purchases = m_services.purchases ? m_services.purchases() : nullptr;
    }
    return m_purchases;
}

QCoro::Task<bool> StoreModel::loadPlans(QString kind, std::optional<QString> token, PlanLoadOptions options)
{
    kind = planKind(kind);
    // A caller that joins gets the first load's outcome; its own token and options are not used.
    if (const std::shared_ptr<LoadRun> running = m_runs.value(kind)) {
        QPointer<StoreModel> self(this);
        co_await running->done;
        co_return self && running->succeeded;
    }
    if (!m_services.api)
        co_return false;
    const QString language = m_services.language ? m_services.language() : QString();
    NeedsRefreshOptions ask;
    ask.suffix = kind;
    ask.useServerMark = false;
    ask.maxAge = options.maxAge;
    ask.language = language;
    // Plans that are still fresh count as a success, with no request and no notification.
    if (!m_services.api->needsRefresh(kPlansSection, ask))
        co_return true;

    // The run is registered before anything suspends, so a second call made meanwhile finds it and
    // waits.
    auto run = std::make_shared<LoadRun>();
    m_runs.insert(kind, run);
    ++m_loadsRunning;
    notifyListeners();
    co_return co_await runLoad(kind, std::move(token), std::move(options), run);
}

QCoro::Task<bool> StoreModel::runLoad(QString kind, std::optional<QString> token, PlanLoadOptions options,
                                      std::shared_ptr<LoadRun> run)
{
    QPointer<StoreModel> self(this);
    // This copy keeps the client alive for the whole load, even if the model goes away.
    std::shared_ptr<ApiClient> api = m_services.api;
    const QString section = kPlansSection + kind;
    std::exception_ptr failure;
    // A reply in a language the user has since left is fetched again at once, in the new one.
    bool again = true;
    while (again) {
        // Read before the request: it labels the reply when it is marked as fetched, and is
        // compared with the current language after it.
        const QString language = m_services.language ? m_services.language() : QString();
        api->marks().setInFlight(section, true);
        try {
            const QJsonObject reply = co_await fetchPlans(*api, kind, token);
            if (self) {
                // Parsing comes before the mark and the assignments, so a reply that throws leaves
                // the old lists and their mark as they were.
                ParsedPlans parsed = parsePlans(reply);
                MarkFetchedOptions mark;
                mark.suffix = kind;
                mark.language = language;
                api->markFetched(kPlansSection, mark);
                m_plansReply = reply;
                // "buy" replaces the regular and VIP lists, "point" the point list, and the empty
                // kind all three.
                if (kind != QLatin1String("point")) {
                    m_regularPlans = std::move(parsed.regular);
                    m_vipPlans = std::move(parsed.vip);
                    // The entries record plans of the lists just replaced, so they go with them.
                    m_storeProducts.clear();
                }
                if (kind != QLatin1String("buy"))
                    m_pointPlans = std::move(parsed.point);
                // Awaited inside the load, so callers waiting on the run wake after the products
                // are matched.
                co_await askStoreProducts(parsed.wantedProducts, options.withStoreProducts, token);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Reached after success and failure alike, so the section does not stay marked as in
        // flight.
        api->marks().setInFlight(section, false);
        // A failed load is not repeated, nor one whose model is gone.
        again = !failure && self && (m_services.language ? m_services.language() : QString()) != language;
    }
    if (!self) {
        run->done.set();
        co_return false;
    }
    // Removed before the listeners run, so one that asks for this kind again starts or skips a
    // load of its own.
    m_runs.remove(kind);
    --m_loadsRunning;
    run->succeeded = !failure;
    notifyListeners();
    // The listeners were told just above, hence no second notification from the error path.
    if (failure)
        handleStoreError(*this, failure, options.onError, false);
    run->done.set();
    co_return !failure;
}

QCoro::Task<bool> StoreModel::askStoreAvailability(bool notify)
{
    QPointer<StoreModel> self(this);
    // The first answer is kept, including a false one and one that came from a failed query.
    if (m_storeAvailable)
        co_return *m_storeAvailable;
    std::shared_ptr<platform::InAppPurchase> store = purchaseStore();
    bool available = false;
    try {
        available = store && co_await store->isAvailable();
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("store availability: ") + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return false;
    m_storeAvailable = available;
    if (notify)
        notifyListeners();
    co_return available;
}

QCoro::Task<> StoreModel::askStoreProducts(QStringList wanted, bool withStoreProducts, const std::optional<QString> &token)
{
    QPointer<StoreModel> self(this);
    // Products are queried for a non-empty token and at least one id. Without these,
    // withStoreProducts still gets the store's availability asked.
    const bool wantProducts = !wanted.isEmpty() && token && !token->isEmpty();
    if (!withStoreProducts && !wantProducts)
        co_return;
    std::shared_ptr<platform::InAppPurchase> store = purchaseStore();
    if (!m_storeAvailable) {
        // Silent, because runLoad notifies once the whole load is done.
        co_await askStoreAvailability(false);
        if (!self)
            co_return;
    }
    if (!wantProducts || !m_storeAvailable.value_or(false))
        co_return;
    // A product query that fails is reported and leaves the plans loaded.
    try {
        const QList<platform::StoreProduct> products = co_await store->queryProducts(wanted);
        if (!self)
            co_return;
        // Entries go in without a plan; matchStoreProducts then pairs them with the plans, so it
        // has to come after this loop.
        for (const platform::StoreProduct &product : products)
            m_storeProducts.insert(product.id, {std::make_shared<platform::StoreProduct>(product), std::nullopt});
        matchStoreProducts(m_vipPlans, m_regularPlans, m_storeProducts);
    } catch (const std::exception &error) {
        // The exception stops here, so runLoad still reports success.
        debugLog(QStringLiteral("store products: ") + QString::fromUtf8(error.what()));
        if (self && m_services.productsFailed)
            m_services.productsFailed(QString::fromUtf8(error.what()));
    }
}

QCoro::Task<std::optional<QJsonObject>> StoreModel::payOrder(QString method, FieldMap order, ErrorCallback onError)
{
    if (m_paying) {
        // The first request's overlay is still up; this one hears why nothing was sent.
        reportTo(onError, std::make_exception_ptr(MessageException(translate(QStringLiteral("payment_in_progress")))));
        co_return std::nullopt;
    }
    QPointer<StoreModel> self(this);
    std::shared_ptr<ApiClient> api = m_services.api;
    if (!api)
        co_return std::nullopt;
    // Set before the first suspension and cleared after success or failure, so one payment runs at
    // a time.
    m_paying = true;
    // Without a signed-in user the token is sent as an empty text, not as none.
    const std::optional<QString> token = sessionToken().value_or(QString());
    std::exception_ptr failure;
    QJsonObject reply;
    try {
        // Store purchases are verified and "usdt" creates a payment; any other method takes the
        // legacy request.
        if (method == QLatin1String("appstore") || method == QLatin1String("googleplay"))
            reply = co_await verifyInAppPurchase(*api, token, method, std::move(order));
        else if (method == QLatin1String("usdt"))
            reply = co_await createPayment(*api, token, method, std::move(order));
        else
            reply = co_await requestLegacyPayment(*api, token, method, std::move(order));
    } catch (...) {
        failure = std::current_exception();
    }
    // A model destroyed meanwhile ends the call with none, and onError is not called.
    if (!self)
        co_return std::nullopt;
    m_paying = false;
    if (failure) {
        handleStoreError(*this, failure, std::move(onError), false);
        co_return std::nullopt;
    }
    co_return reply;
}

QCoro::Task<std::optional<QJsonObject>> StoreModel::validateCoupon(FieldMap fields, ErrorCallback onError)
{
    QPointer<StoreModel> self(this);
    std::shared_ptr<ApiClient> api = m_services.api;
    if (!api)
        co_return std::nullopt;
    // Unlike payOrder, this sets no busy flag, so several checks may run side by side.
    std::exception_ptr failure;
    QJsonObject reply;
    try {
        reply = co_await validateCoupons(*api, sessionToken().value_or(QString()), std::move(fields), formatCouponAmount);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    if (failure) {
        handleStoreError(*this, failure, std::move(onError), false);
        co_return std::nullopt;
    }
    co_return reply;
}

void StoreModel::resetStoreModel()
{
    m_plansReply = {};
    m_regularPlans.clear();
    m_vipPlans.clear();
    m_pointPlans.clear();
    m_storeProducts.clear();
    // The three kinds planKind can return. Their marks go with the lists, so emptied lists do not
    // pass for fresh ones at the next loadPlans. The store's availability answer is kept.
    if (m_services.api)
        for (const char *kind : {"", "buy", "point"})
            m_services.api->marks().forgetEverywhere(kPlansSection + QLatin1String(kind));
    notifyListeners();
}

}  // namespace mirrow::app
