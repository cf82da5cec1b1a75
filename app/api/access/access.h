#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace mirrow::app {

// One order and the access it gives.
struct Access {
    // Empty when the service sent no order id.
    QString orderId;
    QString planId;
    // Lower case: "enable", "disable", "paying", "timeout"; empty when absent.
    QString state;
    // Local time of the payment.
    std::optional<QDateTime> paytime;
    // Amount paid, 0 when unknown.
    qint64 rmb = 0;
    // Extra devices of the order, 0 when unknown.
    qint64 link = 0;
    // The order as the service listed it.
    QJsonObject raw;
};

// The record of one access map of the service. Never raises: what cannot be read keeps its default.
Access accessFromJson(const QJsonObject &json);

}  // namespace mirrow::app
