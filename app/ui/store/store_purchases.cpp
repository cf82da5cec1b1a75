/*
 * Carries a purchase from the tap on a plan to a finished store transaction. The tap leads to the
 * store's buy call, and the outcome arrives separately as purchase updates, which are counted,
 * queued and verified one at a time through the store model's pay request. The reply decides
 * whether a transaction is finished or left for another delivery. The set of unfinished keys, the
 * queue and the one overlay are shared by these steps, and a new buy is turned away while
 * unfinished keys remain. The coroutines hold QPointers because the object or the page can be
 * destroyed during a wait.
 */
#include "store_purchases.h"

#include <QDateTime>

#include "api/request_signer.h"
#include "api/session/user_model.h"
#include "core/analytics/analytics_service.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "platform/platform_registry.h"
#include "store/prices.h"
#include "store/store_model.h"
#include "ui/home/guest_dialogs.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/tree_navigation.h"

namespace mirrow::app {
namespace {

// Both values are compared with the service's error message and also serve as stems of translation
// keys, with "_title" and "_msg" appended, so a change has to fit both uses.
const QString kRetryable = QStringLiteral("receipt_verification_error_retryable");
const QString kNonRetryable = QStringLiteral("receipt_verification_error_non_retryable");
// The delivery from which a receipt the service keeps refusing is given up.
constexpr qint64 kLastAttempt = 3;

// The texts are taken by value so that they live in the coroutine's frame; references could dangle
// once a detaching caller has returned.
QCoro::Task<> showFailure(QWidget *context, QString title, QString message)
{
    AppDialogConfig config;
    config.icon = Skin::current().errorIcon();
    config.title = std::move(title);
    config.titleColor = kFailureRed;
    config.message = std::move(message);
    co_await showAppDialog(context, std::move(config));
}

}  // namespace

// Product "vip" with purchase "77" gives "vip77". The unfinished set and the pending storage must
// agree on this key, or finishing a transaction would clear only one of them.
QString transactionKey(const platform::PurchaseUpdate &update) { return update.productId + update.purchaseId; }

QCoro::Task<> showStorePurchaseErrorDialog(QWidget *context, QString message)
{
    co_await showFailure(context, translate(QStringLiteral("iap_store_purchase_error")), std::move(message));
}

QCoro::Task<> showPendingPurchaseDialog(QWidget *context)
{
    co_await showFailure(context, translate(QStringLiteral("iap_pending_complete_purchase_title")),
                         translate(QStringLiteral("iap_pending_complete_purchase_msg")));
}

StorePurchases::StorePurchases(Services services, QObject *parent) : QObject(parent), m_services(std::move(services)) {}

StorePurchases::Services StorePurchases::appServices(std::function<StoreModel *()> storeModel,
                                                     std::function<UserModel *()> users)
{
    Services services;
    // The plug-in is looked up at each call, and callers hold the returned shared pointer across
    // their waits, which keeps it alive until the call ends.
    services.store = [] { return platform::registry().find<platform::InAppPurchase>(); };
    services.storeModel = std::move(storeModel);
    services.users = std::move(users);
    services.pending = PendingTransactionStorage::secure();
    services.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    services.bundleId = [] { return AppIdentity::bundleID(); };
    services.reviewMode = [] { return RemoteConfig::instance().derived().reviewMode; };
    services.logEvent = [](QString event, QVariantMap params) { detach(logAnalyticsEvent(event, params)); };
    services.logAttribution = [](QVariantMap params) { detach(logAttributionEvent(params)); };
    return services;
}

// A missing plug-in and one that throws both count as unavailable, so callers get a plain answer
// and need no handler of their own for the query.
QCoro::Task<bool> StorePurchases::canUseStorePurchase()
{
    QPointer<StorePurchases> self(this);
    const std::shared_ptr<platform::InAppPurchase> store = m_services.store ? m_services.store() : nullptr;
    bool available = false;
    try {
        available = store && co_await store->isAvailable();
    } catch (...) {
        available = false;
    }
    // After the wait the object may be gone. The answer is still returned, but only a live object
    // can record it for selectPlanForStorePurchase.
    if (self)
        m_storePurchaseAvailable = available;
    co_return available;
}

// Chooses by the availability last recorded and does not ask the plug-in again, so until
// canUseStorePurchase has answered, even plans with a store product go to the normal checkout.
void StorePurchases::selectPlanForStorePurchase(QWidget *context, const Plan &plan,
                                                const std::function<void(std::optional<Plan>)> &select)
{
    UserModel *users = m_services.users ? m_services.users() : nullptr;
    // Checked ahead of both roads, so a guest neither starts a purchase nor has the page's
    // selection changed.
    if (!users || !users->isSignedIn()) {
        if (context)
            detach(showAccountRequiredDialog(context));
        return;
    }
    // The review switch alone never takes the store's road: where the store cannot be used (this platform
    // has none) nothing could be bought there, so the plan goes to the normal checkout.
    const bool hasProduct = plan.storeProduct && !plan.storeProduct->id.isEmpty();
    // With the store available and the review switch off, a plan with product "p1" is bought here
    // and one without a product goes to `select`. With the store unavailable both go to `select`,
    // whatever the switch says.
    if (m_storePurchaseAvailable && (reviewMode() || hasProduct)) {
        detach(buyStoreProduct(context, plan));
        if (select)
            select(std::nullopt);
        return;
    }
    if (select)
        select(plan);
}

// Only starts the purchase: a return without an exception from the store leaves the result to
// handlePurchaseUpdates. The plan is a copy because the caller detaches this coroutine and its
// reference may not last.
QCoro::Task<> StorePurchases::buyStoreProduct(QWidget *context, Plan plan)
{
    QPointer<StorePurchases> self(this);
    QPointer<QWidget> page(context);
    // Tested before the silent guards below, so the user is told why nothing starts while an
    // earlier transaction is still open.
    if (unfinishedCount() >= 1) {
        if (page)
            co_await showPendingPurchaseDialog(page);
        co_return;
    }
    // m_buying covers the time until the store answers the buy call and the overlay the time after
    // it, so a second tap is dropped in both.
    if (m_buying || overlayShowing() || !plan.storeProduct)
        co_return;
    StoreModel *storeModel = m_services.storeModel ? m_services.storeModel() : nullptr;
    const std::shared_ptr<platform::InAppPurchase> store = m_services.store ? m_services.store() : nullptr;
    const auto entry = storeModel ? storeModel->storeProducts().constFind(plan.storeProduct->id)
                                  : QMap<QString, StoreProductEntry>::const_iterator();
    // The store model is tested before the iterator is compared, because without a model the
    // iterator is an empty one that belongs to no map.
    if (!store || !storeModel || entry == storeModel->storeProducts().cend() || !entry->productDetail)
        co_return;
    m_buying = true;
    UserModel *users = m_services.users ? m_services.users() : nullptr;
    const std::optional<User> user = users ? users->user() : std::nullopt;
    // For uid "5" and app "a" this is md5Hex of "5|a"; a missing user or field counts as empty
    // text, so with neither the input is just "|".
    const QString applicationUserName =
        md5Hex((user ? user->uid.value_or(QString()) : QString()) + QLatin1Char('|') +
               (user ? user->app.value_or(QString()) : QString()));
    // C++ does not allow co_await inside a catch handler, so the refusal is carried out of it and
    // shown further down.
    QString refusal;
    bool refused = false;
    try {
        // The map iterator is read before the wait and not touched afterwards, since the product
        // map may have changed by then. The last argument is true for a product that is not a
        // subscription.
        co_await store->buy(entry->productDetail->id, applicationUserName, !plan.storeProduct->isSubscription);
    } catch (const std::exception &error) {
        refused = true;
        refusal = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // An update handled during the wait may already have put the overlay up, in which case that
    // one stays.
    if (!refused && !overlayShowing() && page)
        showOverlay(page);
    // Cleared before the dialog is awaited, so an open error dialog does not hold back the next
    // attempt.
    m_buying = false;
    if (refused && page)
        co_await showStorePurchaseErrorDialog(page, refusal);
}

// Works through the batch in order and starts sending receipts only after the whole batch has been
// sorted. The list is taken by value because the loop must outlive several waits.
QCoro::Task<> StorePurchases::handlePurchaseUpdates(QWidget *context, QList<platform::PurchaseUpdate> updates)
{
    using Status = platform::PurchaseUpdate::Status;
    QPointer<StorePurchases> self(this);
    QPointer<QWidget> page(context);
    for (const platform::PurchaseUpdate &update : updates) {
        const QString key = transactionKey(update);
        qint64 attempt = 0;
        if (update.needsCompletion) {
            // A transaction delivered again is the same one: the count is of transactions, never below 0.
            m_unfinished.insert(key);
            // The delivery is counted before its receipt goes out, so the give-up decision reads this one.
            QCoro::Task<qint64> counting = countTransactionDelivery(m_services.pending, key, update.transactionDate,
                                                                    m_services.now ? m_services.now() : 0);
            attempt = co_await std::move(counting);
            if (!self)
                co_return;
        }
        switch (update.status) {
        case Status::Pending:
            // Several pending updates share one overlay instead of restarting it each time.
            if (!overlayShowing())
                showOverlay(page);
            break;
        case Status::Purchased:
        case Status::Restored:
            // The delivery number counted above travels with the receipt, because receiptFailed
            // needs it later to decide whether to give up.
            if (update.needsCompletion)
                m_queue.append({update, key, attempt});
            break;
        case Status::Failed:
        case Status::Canceled:
            // No receipt is sent for these two outcomes, so the transaction is finished at once
            // instead of going through the queue.
            if (update.needsCompletion)
                finishTransaction(update, key);
            dismissOverlay();
            // A cancellation closes quietly. The dialog is detached so that the remaining updates
            // do not wait for the user to close it.
            if (update.status == Status::Failed && page)
                detach(showStorePurchaseErrorDialog(page, update.errorText));
            break;
        }
    }
    emit changed();
    // One receipt at a time: the store model takes one pay request at once and would drop the others.
    if (!m_verifying)
        co_await verifyQueued(page);
}

// Also drains receipts that later batches append during a wait: those batches find m_verifying set
// and return, and this loop picks up their entries. Each entry is taken out before its wait, as
// the list can grow meanwhile.
QCoro::Task<> StorePurchases::verifyQueued(QPointer<QWidget> context)
{
    QPointer<StorePurchases> self(this);
    m_verifying = true;
    while (self && !m_queue.isEmpty()) {
        Verification next = m_queue.takeFirst();
        co_await verify(context, std::move(next));
    }
    if (self)
        m_verifying = false;
}

// Sends one receipt and passes the outcome on. Each return that leaves a live object behind first
// takes the overlay down, otherwise the page would stay covered.
QCoro::Task<> StorePurchases::verify(QPointer<QWidget> context, Verification verification)
{
    QPointer<StorePurchases> self(this);
    QPointer<StoreModel> storeModel = m_services.storeModel ? m_services.storeModel() : nullptr;
    UserModel *users = m_services.users ? m_services.users() : nullptr;
    // The key stays in the unfinished set here, because the receipt was neither accepted nor
    // refused.
    if (!storeModel) {
        dismissOverlay();
        co_return;
    }
    const std::optional<QString> token = users && users->user() ? std::optional(users->user()->token) : std::nullopt;
    // Loaded only when no plans are held, to give the product lookup below something to find. If
    // the product is still unknown, the receipt goes out with empty plan fields.
    if (storeModel->plansReply().isEmpty())
        co_await storeModel->loadPlans(QStringLiteral("buy"), token);
    if (!self || !storeModel) {
        if (self)
            dismissOverlay();
        co_return;
    }
    const platform::PurchaseUpdate &update = verification.update;
    const std::optional<Plan> plan = storeModel->storeProducts().value(update.productId).plan;
    // With the underscores removed, "some_store" becomes "somestore". The result is the pay method
    // and, in receiptFailed, the translation key for the store's name.
    QString method = update.verificationSource;
    method.remove(QLatin1Char('_'));
    FieldMap fields{
        {QStringLiteral("verificationData"), update.verificationData},
        {QStringLiteral("bid"), m_services.bundleId ? m_services.bundleId() : QString()},
        {QStringLiteral("pid"), update.productId},
        {QStringLiteral("mappedPid"), plan && plan->pid ? *plan->pid : QString()},
        {QStringLiteral("name"), plan && plan->storeProduct ? plan->storeProduct->name : QString()},
        {QStringLiteral("amount"), plan && plan->storeProduct ? plan->storeProduct->priceMapText : QString()},
    };
    // The error callback may come later than the reply (the session's own handling): it owns its state.
    struct Failure {
        bool failed = false;
        QString message;
    };
    auto failure = std::make_shared<Failure>();
    ErrorCallback onError = [failure](std::exception_ptr error) {
        failure->failed = true;
        failure->message = errorMessageOf(error).value_or(QString());
    };
    QCoro::Task<std::optional<QJsonObject>> request = storeModel->payOrder(method, std::move(fields), std::move(onError));
    const std::optional<QJsonObject> reply = co_await std::move(request);
    if (!self)
        co_return;
    // A reply takes precedence; the failure flag is read only when there is none.
    if (reply)
        receiptVerified(context, verification, plan, method);
    else if (failure->failed)
        receiptFailed(context, verification, method, failure->message);
    else
        // No answer for this receipt (the session ended, or another request ran): the store delivers it
        // again, and nothing waits behind the overlay meanwhile.
        dismissOverlay();
    emit changed();
}

// The transaction is finished before the page or the loggers are considered, so a missing page or
// logger skips only its own step.
void StorePurchases::receiptVerified(QWidget *context, const Verification &verification, const std::optional<Plan> &plan,
                                     const QString &method)
{
    finishTransaction(verification.update, verification.key);
    dismissOverlay();
    // Detached, so the status page opens without waiting for the refreshed user.
    if (UserModel *users = m_services.users ? m_services.users() : nullptr)
        detach(users->refreshUser());
    if (context) {
        OpenRouteOptions options;
        options.params = {{QStringLiteral("status"), QStringLiteral("success")}};
        openRoute(QStringLiteral("paymentStatus"), context, options);
    }
    if (m_services.logEvent)
        m_services.logEvent(QStringLiteral("payment_success"), {});
    if (m_services.logAttribution) {
        // The price is in hundredths, so 1999 is reported as 19.99; without a plan the revenue is
        // 0.
        const double revenue = plan ? double(planPrice(*plan)) / 100.0 : 0.0;
        m_services.logAttribution({{"af_revenue", revenue},
                                   {"af_currency", QStringLiteral("CNY")},
                                   {"af_content", plan && plan->storeProduct ? plan->storeProduct->name : QString()},
                                   {"af_content_id", verification.update.productId},
                                   {"af_content_type", plan ? plan->type : QString()},
                                   {"bid", m_services.bundleId ? m_services.bundleId() : QString()},
                                   {"method", method}});
    }
}

// Decides between finishing and another delivery, and picks the text. On delivery 1 the retryable
// key leaves the transaction open; on delivery 3 it is turned into the non-retryable key and
// finished. Another message, say "x", is shown unchanged and left open on delivery 1, while on
// delivery 3 it gets the non-retryable explanation appended and is finished.
void StorePurchases::receiptFailed(QWidget *context, const Verification &verification, const QString &method,
                                   QString message)
{
    const Placeholders store{{QStringLiteral("store"), translate(method)}};
    QString title = translate(QStringLiteral("checkout_failed"), std::nullopt, store);
    const bool givenUp = verification.attempt >= kLastAttempt;
    // This rewriting has to come before the comparisons below, so that a retryable answer on the
    // last attempt falls into the non-retryable branch.
    if (givenUp) {
        if (message == kRetryable)
            message = kNonRetryable;
        else if (message != kNonRetryable)
            message += QStringLiteral(" -- ") + translate(kNonRetryable + QStringLiteral("_msg"), std::nullopt, store);
    }
    bool finish = givenUp;
    if (message == kRetryable) {
        // The store delivers the transaction again and its receipt goes out once more.
        title = translate(kRetryable + QStringLiteral("_title"), std::nullopt, store);
        message = translate(kRetryable + QStringLiteral("_msg"), std::nullopt, store);
        finish = false;
    } else if (message == kNonRetryable) {
        title = translate(kNonRetryable + QStringLiteral("_title"), std::nullopt, store);
        message = translate(kNonRetryable + QStringLiteral("_msg"), std::nullopt, store);
        finish = true;
    }
    // While a transaction is left open its key stays in the set, and buyStoreProduct answers new
    // taps with the pending dialog.
    if (finish)
        finishTransaction(verification.update, verification.key);
    dismissOverlay();
    if (context)
        detach(showFailure(context, title, message));
}

// The store call and the storage removal run detached, so the key leaves the unfinished set at
// once, without waiting for the store to confirm.
void StorePurchases::finishTransaction(const platform::PurchaseUpdate &update, const QString &key)
{
    if (const std::shared_ptr<platform::InAppPurchase> store = m_services.store ? m_services.store() : nullptr) {
        // The lambda captures nothing and takes the store and update as parameters, which are
        // copied into the coroutine's frame. Captures would live in the lambda object, which is
        // gone when this function returns.
        auto complete = [](std::shared_ptr<platform::InAppPurchase> s, platform::PurchaseUpdate u) -> QCoro::Task<> {
            try {
                co_await s->completePurchase(std::move(u));
            } catch (...) {
                // The store delivers an unfinished transaction again; the next delivery finishes it.
            }
        };
        detach(complete(store, update));
    }
    m_unfinished.remove(key);
    detach(removePendingTransaction(m_services.pending, key));
}

void StorePurchases::showOverlay(QWidget *context)
{
    // There is room for one controller only, so an earlier overlay is closed before its controller
    // is overwritten and can no longer be reached.
    dismissOverlay();
    // The purchase counts as under way even where no page can show its overlay.
    m_overlay = newLoadingOverlayController();
    if (context)
        showLoadingOverlay(*m_overlay, context);
}

// May be called with no overlay up, which the callers rely on, since they do not check first.
void StorePurchases::dismissOverlay()
{
    if (m_overlay)
        dismissLoadingOverlay(*m_overlay);
    m_overlay.reset();
}

}  // namespace mirrow::app
