#pragma once

#include <QJsonObject>
#include <QString>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

class ApiClient;

// The user's accesses: the `data` map, whose "accesses" lists the orders. A refusal raises
// MessageException with its reason, an error envelope ApiException.
QCoro::Task<QJsonObject> fetchUserAccesses(ApiClient &client, QString token,
                                           std::optional<std::chrono::milliseconds> timeout = std::nullopt);
// One order with "access" and, when asked for, "upgrade_access".
QCoro::Task<QJsonObject> fetchAccessRequest(ApiClient &client, QString orderId, bool includeUpgrade, QString token);

}  // namespace mirrow::app
