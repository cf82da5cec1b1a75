#pragma once

#include <QJsonObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/session/per_user_records.h"
#include "api/session/session_options.h"

namespace mirrow::app {

class ApiClient;
class UserModel;

Coupon couponFromJson(const QJsonObject &json);
StoreCredit storeCreditFromJson(const QJsonObject &json);
// The map form: times as UTC ISO-8601 texts ("…Z"), so storeCreditFromJson reads the same instants back.
QJsonObject storeCreditToJson(const StoreCredit &credit);

// --- Endpoints: an error envelope raises ApiException, a refusal MessageException ----------------------
QCoro::Task<QJsonObject> fetchUserCoupons(ApiClient &client, QString token);
QCoro::Task<QJsonObject> fetchStoreCredits(ApiClient &client, QString token);
// An empty code fails before anything is sent; "not found" and "record not found" read as an invalid code.
QCoro::Task<QJsonObject> redeemStoreCreditRequest(ApiClient &client, QString token, QString code);
QCoro::Task<> updateStoreCreditPoster(ApiClient &client, QString token, QString cardCode, QString message,
                                      QString senderName);

// --- Refreshes of the user model's lists; never raise ---------------------------------------------------
QCoro::Task<> refreshCoupons(UserModel &model);

struct RefreshStoreCreditsOptions {
    // Called once when the refresh has ended, also when nothing was due or it failed.
    DoneCallback onDone;
    // Fetches only when the last fetch is older than this.
    std::optional<std::chrono::milliseconds> maxAge;
};
QCoro::Task<> refreshStoreCredits(UserModel &model, RefreshStoreCreditsOptions options = {});

}  // namespace mirrow::app
