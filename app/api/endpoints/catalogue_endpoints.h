#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/field_map.h"

namespace mirrow::app {

class ApiClient;

// The node catalogue and the store's commerce requests. Each wrapper sends through `sendRequest` and reads
// the envelope the common way: an error envelope raises ApiException, a refusal raises MessageException
// with the reason or its translation, a reply of the wrong shape raises ReplyShapeError.

// The node list for the user, with the country the service should pick nodes for. Before a host is
// confirmed, a failed request answers the stored "nodes" list when there is one.
QCoro::Task<QJsonArray> fetchNodes(ApiClient &client, std::optional<std::chrono::milliseconds> timeout,
                                   std::optional<QString> token, std::optional<QString> userType);
// Region code to display name in `language` (the reply is not status-checked); stored "remoteRegions"
// before a host is confirmed.
QCoro::Task<QJsonObject> fetchRegions(ApiClient &client, QString language,
                                      std::optional<std::chrono::milliseconds> timeout = std::nullopt);
// Region code to a map of extras; stored "regionData" before a host is confirmed.
QCoro::Task<QJsonObject> fetchRegionMiscellaneous(ApiClient &client);
QCoro::Task<QJsonObject> lookupIsp(ApiClient &client, QString ip);
// `kind` is "", "buy" or "point".
QCoro::Task<QJsonObject> fetchPlans(ApiClient &client, QString kind, std::optional<QString> token);
// The payload's entries follow the token and method and win over them.
QCoro::Task<QJsonObject> createPayment(ApiClient &client, std::optional<QString> token, QString method, FieldMap payload);
// The legacy API's pay request; with the current API it is createPayment.
QCoro::Task<QJsonObject> requestLegacyPayment(ApiClient &client, std::optional<QString> token, QString method,
                                              FieldMap payload);
// Checks a store receipt; a receipt the service refuses fails with MessageException.
QCoro::Task<QJsonObject> verifyInAppPurchase(ApiClient &client, std::optional<QString> token, QString method,
                                             FieldMap payload);
QCoro::Task<QJsonObject> fetchUpgradeDiscount(ApiClient &client, QString upgradedOrderId, int deviceCount,
                                              std::optional<QString> planId, std::optional<QString> token);
// How a minimum order amount (minor units) is shown in a coupon refusal: the store's price form.
using PriceFormatter = std::function<QString(double amount, const QString &currency)>;
// The payload's "currency" (default "rmb") chooses the minimum amount a refusal names, shown by `formatAmount`.
QCoro::Task<QJsonObject> validateCoupons(ApiClient &client, std::optional<QString> token, FieldMap payload,
                                         PriceFormatter formatAmount);
QCoro::Task<bool> cancelUpgrade(ApiClient &client, QString upgradedOrderId, std::optional<QString> token);

}  // namespace mirrow::app
