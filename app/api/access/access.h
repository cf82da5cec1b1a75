#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace mirrow::app {

// One order and the access it gives. Amounts in minor units, plan time as the service gives it, traffic in
// bytes (negative for unlimited).
struct Access {
    std::optional<QString> app;
    std::optional<QString> oid;
    std::optional<QString> pid;
    // A text, or an object of language code to text; null when the service sent none.
    QJsonValue name;
    QString type;
    // Lower case: "enable", "disable", "paying", "timeout"; none when absent.
    std::optional<QString> state;
    std::optional<QString> payno;
    // Local time of the payment.
    std::optional<QDateTime> paytime;
    // Currency code to amount paid; none when the service sent none or it was no object.
    std::optional<QJsonObject> payamount;
    qint64 rmb = 0;
    qint64 time = 0;
    // Local time the access ends.
    std::optional<QDateTime> end;
    qint64 flow = 0;
    // Devices the order covers.
    qint64 link = 0;

    // Whole seconds from `now` until the end; 0 when the end is missing or past. Asked each time, so a
    // record kept for a while never shows a frozen count.
    qint64 remainingSeconds(const QDateTime &now = QDateTime::currentDateTime()) const;
    // The name in the interface language, else its "cn" entry, else empty.
    QString nameText() const;
    qint64 data() const { return flow; }
    QString orderId() const { return oid.value_or(QString()); }
    QString stateText() const { return state.value_or(QString()); }
};

// The record of one access map of the service. Never raises: what cannot be read keeps its default.
Access accessFromJson(const QJsonObject &json);
// The map form: dates as UTC ISO-8601 texts, "payamount" as a JSON text; absent values as null.
QJsonObject accessToJson(const Access &access);
// "Order {…}" of the map form.
QString accessTextForm(const Access &access);
// Lets the router carry an access between pages as its map form tagged "__type": "Access".
void registerAccessRouteRecord();

}  // namespace mirrow::app

Q_DECLARE_METATYPE(mirrow::app::Access)
