#include "access.h"

#include <QJsonDocument>
#include <cmath>

#include "core/helpers/server_values.h"

namespace mirrow::app {
namespace {

// A member's text read as a number and truncated towards zero; 0 when it is not one.
qint64 truncatedNumber(const QJsonValue &value)
{
    const std::optional<QString> text = scalarText(value);
    if (!text)
        return 0;
    bool ok = false;
    const double number = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return 0;
    return static_cast<qint64>(std::trunc(number));
}

// "rmb" of the JSON object that "payamount" holds as text; an absent "payamount" is an empty object.
qint64 amountPaid(const QJsonValue &payamount)
{
    if (payamount.isUndefined() || payamount.isNull())
        return 0;
    QJsonObject amounts;
    if (payamount.isObject()) {
        amounts = payamount.toObject();
    } else {
        const QJsonDocument decoded = QJsonDocument::fromJson(scalarText(payamount).value_or(QString()).toUtf8());
        if (!decoded.isObject())
            return 0;
        amounts = decoded.object();
    }
    return truncatedNumber(amounts.value(QLatin1String("rmb")));
}

}  // namespace

Access accessFromJson(const QJsonObject &json)
{
    Access access;
    access.raw = json;
    access.orderId = scalarText(json.value(QLatin1String("oid"))).value_or(QString());
    access.planId = scalarText(json.value(QLatin1String("pid"))).value_or(QString());
    access.state = scalarText(json.value(QLatin1String("state"))).value_or(QString()).toLower();
    access.paytime = parseServerTime(scalarText(json.value(QLatin1String("paytime"))));
    access.link = truncatedNumber(json.value(QLatin1String("link")));
    access.rmb = amountPaid(json.value(QLatin1String("payamount")));
    return access;
}

}  // namespace mirrow::app
