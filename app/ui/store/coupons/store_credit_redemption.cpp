#include "store_credit_redemption.h"

#include <QPointer>

#include "core/report_to.h"
#include "api/account/vouchers.h"
#include "api/api_client.h"
#include "api/session/user_model.h"
#include "core/router/app_navigation.h"
#include "core/router/store_providers.h"
#include "store/store_errors.h"
#include "store/store_model.h"

namespace mirrow::app {

QCoro::Task<> redeemStoreCredit(StoreModel &store, QString code, RedeemStoreCreditCallbacks callbacks)
{
    QWidget *root = rootNavigatorKey().currentContext();
    if (!root) {
        // Nothing is sent without a view tree, but the caller still hears that the operation ended.
        reportTo(callbacks.onDone);
        co_return;
    }
    QPointer<StoreModel> self(&store);
    QPointer<UserModel> users = readStore<UserModel>(root);
    std::exception_ptr failure;
    QJsonObject data;
    try {
        if (!users || !users->services().api)
            throw std::runtime_error("the user model is not available");
        std::shared_ptr<ApiClient> api = users->services().api;
        const QString token = users->user() ? users->user()->token : QString();
        data = co_await redeemStoreCreditRequest(*api, token, code);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            handleStoreError(*self, failure, callbacks.onError, true, callbacks.onDone);
        else
            reportTo(callbacks.onDone);
        co_return;
    }
    // The card is redeemed: the refreshed status brings the new plan time, and its failure is the session's
    // business, not a failed redemption.
    if (users)
        co_await users->refreshUser();
    reportTo(callbacks.onDone);
    reportTo(callbacks.onSuccess, data);
}

}  // namespace mirrow::app
