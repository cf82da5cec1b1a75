#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

#include "store_product.h"

namespace mirrow::app {

// One priced offer of the service's plan list: regular, VIP or bought with points. Money is in minor units
// (hundredths), times in minutes, traffic in bytes (negative for unlimited).
struct Plan {
    std::optional<QString> id;
    std::optional<QString> pid;
    // "vip" marks a VIP plan; anything else is regular.
    QString type;
    // "point" marks a plan bought with points.
    QString method;
    // A text, or an object of language code to text; null when the service sent none.
    QJsonValue name;
    // Sort key, smaller first.
    double weight = 100;
    // Currency code to amount; none when the service sent no price.
    std::optional<QJsonObject> price;
    qint64 rmb = 0;
    // The "was" price, shown struck through.
    qint64 rmb_display = 0;
    // The plan time without its bonus.
    qint64 time_display = 0;
    bool show_discount_rate = false;
    bool show_unit_price = false;
    bool popular = false;
    bool recommended = false;
    // The plan time including its bonus.
    qint64 time = 0;
    qint64 bonusTime = 0;
    qint64 flow = 0;
    // Devices the price covers as the service sent it; `deviceCount()` is what arithmetic uses.
    qint64 link = 0;
    std::optional<QString> desc;
    // Platform-store products that may carry this plan; empty outside a platform-store build.
    QStringList storeProductIds;
    std::optional<StoreProduct> storeProduct;

    // The name in the interface language, else its "cn" entry, else empty.
    QString nameText() const;
    qint64 data() const { return flow; }
    bool isVip() const { return type == QLatin1String("vip"); }
    bool isPointPlan() const { return method == QLatin1String("point"); }
    bool unlimited() const { return flow < 0; }
    // A price covers at least one device: a missing or zero "link" must never divide a price by zero.
    qint64 deviceCount() const { return link < 1 ? 1 : link; }

    // Plans are the same plan when their ids agree.
    bool operator==(const Plan &other) const { return id == other.id; }
};

// The plan card's look, chosen by the skin.
enum class PlanStyle { zpqStyle, veskStyle };
QString planStyleText(PlanStyle style);

// A plan from one entry of the "prices" list; never fails. "price" may be a JSON text or already an object;
// a text that is not an object stops the fill there (later fields keep their defaults).
Plan planFromJson(const QJsonObject &json);
// The map form of a plan; the store product and its ids stay out.
QJsonObject planToJson(const Plan &plan);
// "Plan {…}" of the plan's map form.
QString planTextForm(const Plan &plan);

}  // namespace mirrow::app

Q_DECLARE_METATYPE(mirrow::app::Plan)
