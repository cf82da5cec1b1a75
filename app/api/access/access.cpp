/*
 * Converts one order of the service between its JSON map and an Access. accessFromJson reads
 * missing or unreadable fields as a default or as none, and accessToJson writes the flat map on
 * which accessTextForm and the route record both build. The two directions are not exact mirrors:
 * dates go out as UTC text, payamount goes out as JSON text, and rmb is written as a field of its
 * own although reading takes it from payamount.
 */
#include "access.h"

#include <QJsonDocument>

#include "api/reply_body.h"
#include "core/values/server_values.h"
#include "core/values/text_forms.h"
#include "core/i18n/locale_model.h"
#include "core/router/route_extra_codec.h"

namespace mirrow::app {
namespace {

std::optional<QString> textAt(const QJsonObject &json, const char *key) { return scalarText(json.value(QLatin1String(key))); }

// "payamount" is a JSON text of an object; an absent one is an empty object, one that is no object is none.
std::optional<QJsonObject> amountsPaid(const QJsonValue &payamount)
{
    if (payamount.isUndefined() || payamount.isNull())
        return QJsonObject();
    if (payamount.isObject())
        return payamount.toObject();
    // A value without a text becomes empty bytes, which parse to a null document, so it ends as
    // none just as broken JSON or an array such as "[1]" does.
    const QJsonDocument decoded = QJsonDocument::fromJson(scalarText(payamount).value_or(QString()).toUtf8());
    if (!decoded.isObject())
        return std::nullopt;
    return decoded.object();
}

QJsonValue orNull(const std::optional<QString> &text) { return text ? QJsonValue(*text) : QJsonValue(); }

QJsonValue utcText(const std::optional<QDateTime> &time)
{
    return time ? QJsonValue(time->toUTC().toString(Qt::ISODateWithMs)) : QJsonValue();
}

}  // namespace

qint64 Access::remainingSeconds(const QDateTime &now) const
{
    if (!end)
        return 0;
    // The division cuts to whole seconds: 2500 ms left gives 2, 999 ms gives 0, and the negative
    // result of a past end is raised to 0 below.
    const qint64 seconds = now.msecsTo(*end) / 1000;
    return seconds < 1 ? 0 : seconds;
}

QString Access::nameText() const { return localizedValue(name.toVariant()); }

Access accessFromJson(const QJsonObject &json)
{
    Access access;
    access.app = textAt(json, "app");
    access.oid = textAt(json, "oid");
    access.pid = textAt(json, "pid");
    access.type = textAt(json, "type").value_or(QString());
    // refreshAccesses compares with lower-case words, so an "Enable" from the service has to
    // become "enable" here to be listed.
    if (const std::optional<QString> state = textAt(json, "state"))
        access.state = state->toLower();
    access.payno = textAt(json, "payno");
    access.paytime = parseServerTime(textAt(json, "paytime"));
    access.time = truncatedNumber(json.value(QLatin1String("time")));
    access.end = parseServerTime(textAt(json, "end"));
    access.flow = truncatedNumber(json.value(QLatin1String("flow")));
    access.link = truncatedNumber(json.value(QLatin1String("link")));
    access.name = storedName(json.value(QLatin1String("name")));
    access.payamount = amountsPaid(json.value(QLatin1String("payamount")));
    // Comes from the decoded amounts; a top-level "rmb", as accessToJson writes it, is not read.
    // Amounts that could not be decoded give 0, which refreshAccesses does not count as a
    // purchase.
    access.rmb = access.payamount ? truncatedNumber(access.payamount->value(QLatin1String("rmb"))) : 0;
    return access;
}

QJsonObject accessToJson(const Access &access)
{
    // The compact text is a form that amountsPaid decodes again. None goes out as null, which
    // amountsPaid reads back as an empty object.
    const QJsonValue payamount = access.payamount
                                     ? QJsonValue(QString::fromUtf8(QJsonDocument(*access.payamount).toJson(QJsonDocument::Compact)))
                                     : QJsonValue();
    return QJsonObject{
        {QStringLiteral("app"), orNull(access.app)},
        {QStringLiteral("oid"), orNull(access.oid)},
        {QStringLiteral("pid"), orNull(access.pid)},
        {QStringLiteral("name"), access.name},
        {QStringLiteral("type"), access.type},
        {QStringLiteral("state"), orNull(access.state)},
        {QStringLiteral("payno"), orNull(access.payno)},
        {QStringLiteral("paytime"), utcText(access.paytime)},
        {QStringLiteral("payamount"), payamount},
        {QStringLiteral("rmb"), access.rmb},
        {QStringLiteral("time"), access.time},
        {QStringLiteral("end"), utcText(access.end)},
        {QStringLiteral("flow"), access.flow},
        {QStringLiteral("link"), access.link},
    };
}

QString accessTextForm(const Access &access)
{
    return recordTextForm(RecordKind::Access, accessToJson(access).toVariantMap());
}

void registerAccessRouteRecord()
{
    RouteRecordKind kind;
    kind.tag = QString::fromLatin1(kAccessTag);
    kind.type = QMetaType::fromType<Access>();
    kind.toMap = [](const QVariant &record) { return accessToJson(record.value<Access>()).toVariantMap(); };
    kind.fromMap = [](const QVariantMap &map) {
        QVariantMap plain = map;
        // The tag marks the map for the router and is no field of an access; it is removed from a
        // copy because the map handed in is const.
        plain.remove(QString::fromLatin1(kRouteTypeKey));
        return QVariant::fromValue(accessFromJson(QJsonObject::fromVariantMap(plain)));
    };
    registerRouteRecord(kind);
}

}  // namespace mirrow::app
