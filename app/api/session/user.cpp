/*
 * Converts an account's session record between three forms: the service's status reply, the User
 * value and the JSON text kept in secure storage. Replies come in through userFromStatusReply and
 * stored JSON through userFromJson; both read single values by way of textOf, so a number sent as
 * text is accepted, and an unreadable one falls back to a default or to none. On the way out
 * userToFields settles the keys and their order, and userToJson and storeUserSecurely both
 * serialize its result. The reply and the stored form differ in key names and in units (score
 * against point), so each needs its own reader.
 */
#include "user.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <cmath>

#include "api/compact_json.h"
#include "api/hosts/admin_host_gate.h"
#include "api/reply_body.h"
#include "core/guarded_scope.h"
#include "core/values/server_values.h"
#include "core/secure/secure_store.h"

namespace mirrow::app {
namespace {

const QString kUserKey = QStringLiteral("user");

// Takes the text by value so that the coroutine's frame owns it: storeUserSecurely returns without
// waiting, and a reference to its local text would dangle while the write is still suspended.
QCoro::Task<> writeUserText(QString text) { co_await secureWrite(kUserKey, std::move(text)); }

// The value as text: texts as they are, numbers in their shortest form, flags as "true" / "false", maps
// and lists as compact JSON; none for an absent value or null.
std::optional<QString> textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return value.toVariant().toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default:
        return std::nullopt;
    }
}

// Goes through textOf so that 12.5 and " 12.5 " both give 12.5. A flag becomes "true", which does
// not parse, so it gives none rather than 1; an empty text gives none as well.
std::optional<double> realOf(const QJsonValue &value)
{
    const std::optional<QString> text = textOf(value);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double number = text->trimmed().toDouble(&ok);
    // A non-finite number is as unreadable as a word: it has no place in a count or a traffic amount.
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// Accepts whole numbers only: "42" gives 42, while "12.5" gives none instead of being cut to 12. A
// number outside the 64-bit range also fails to parse and gives none.
std::optional<qint64> integerOf(const QJsonValue &value)
{
    const std::optional<QString> text = textOf(value);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 number = text->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// A value that is not a list yields an empty one, and items that are not maps are skipped, so the
// result can be shorter than the input: [{…}, 5, {…}] gives two maps.
QList<QJsonObject> mapsOf(const QJsonValue &value)
{
    QList<QJsonObject> maps;
    for (const QJsonValue &item : value.toArray())
        if (item.isObject())
            maps.append(item.toObject());
    return maps;
}

// None becomes an invalid QVariant, not an empty text, so an absent value stays distinct from an
// empty one and its key still gets an entry in the field map.
QVariant optionalText(const std::optional<QString> &text) { return text ? QVariant(*text) : QVariant(); }

QVariant optionalTime(const std::optional<QDateTime> &time)
{
    return time ? QVariant(time->toString(Qt::ISODateWithMs)) : QVariant();
}

template <typename T>
QVariant optionalNumber(const std::optional<T> &number)
{
    return number ? QVariant::fromValue(*number) : QVariant();
}

// Reads a time back from the stored form. A text with a zone, such as one ending in Z, parses to a
// time that is not local; it is converted to keep the rule that a record's times are local. The
// instant stays the same: 10:00Z becomes 12:00 where the local zone is two hours ahead.
std::optional<QDateTime> storedTime(const QJsonValue &value)
{
    const std::optional<QString> text = textOf(value);
    if (!text)
        return std::nullopt;
    std::optional<QDateTime> time = parseDateOrNull(*text);
    if (time && time->timeSpec() != Qt::LocalTime)
        time = time->toLocalTime();
    return time;
}

QJsonArray tokensArray(const QList<QJsonObject> &tokens)
{
    QJsonArray array;
    for (const QJsonObject &token : tokens)
        array.append(token);
    return array;
}

// A QSet has no dependable iteration order, so the names are sorted to make the same roles give
// the same stored and logged text.
QStringList sortedRoles(const QSet<QString> &roles)
{
    QStringList list(roles.begin(), roles.end());
    list.sort();
    return list;
}

}  // namespace

QJsonObject defaultUserData()
{
    return QJsonObject{{QStringLiteral("status"), QStringLiteral("fail")},
                       {QStringLiteral("reason"), QStringLiteral("no data")},
                       {QStringLiteral("timestamp"), 0}};
}

// Lower-casing comes before the set is filled, so spellings that differ only in case collapse:
// "Admin, tester,,ADMIN" gives admin and tester.
QSet<QString> rolesFromText(const QString &text)
{
    QSet<QString> roles;
    for (const QString &part : text.toLower().split(QLatin1Char(','))) {
        const QString role = part.trimmed();
        if (!role.isEmpty())
            roles.insert(role);
    }
    return roles;
}

QSet<QString> rolesFromJson(const QJsonValue &value)
{
    // A role is a name: anything else in the reply (a map, a flag) names none.
    if (value.isString())
        return rolesFromText(value.toString());
    // Each text of the list is split at commas too, so ["admin,tester"] gives the same two roles
    // as ["admin", "tester"]. An absent value reads as an empty list and leaves the set empty.
    QSet<QString> roles;
    for (const QJsonValue &role : value.toArray())
        if (role.isString())
            roles.unite(rolesFromText(role.toString()));
    return roles;
}

// Fills a fresh record from the reply. A missing map reads as an empty object, so the chained
// lookups need no checks and end in the defaults. The current access and the check-in counters are
// not set here; SessionState::install carries them over from the old session.
User userFromStatusReply(const QJsonObject &data)
{
    User user;
    user.data = data;
    const QJsonObject account = data.value(QLatin1String("user")).toObject();

    user.token = textOf(data.value(QLatin1String("token")).toObject().value(QLatin1String("token"))).value_or(QString());
    const std::pair<std::optional<QString> User::*, const char *> kTextMembers[] = {
        {&User::app, "app"},     {&User::uid, "uid"},     {&User::oid, "oid"},
        {&User::name, "name"},   {&User::email, "email"}, {&User::phone, "phone"},
    };
    for (const auto &[field, key] : kTextMembers)
        user.*field = textOf(account.value(QLatin1String(key)));

    user.type = textOf(account.value(QLatin1String("access")).toObject().value(QLatin1String("type")))
                    .value_or(QStringLiteral("free"));
    user.roles = rolesFromJson(account.value(QLatin1String("roles")));

    // Points are a tenth of the score, truncated toward zero.
    user.point = qint64(std::trunc(realOf(account.value(QLatin1String("score"))).value_or(0.0) / 10.0));
    user.endTime = parseServerTime(textOf(account.value(QLatin1String("endtime"))));
    user.init = parseServerTime(textOf(account.value(QLatin1String("initime"))));

    // Both the flag true and the text "true" mean unlimited, since textOf renders them alike.
    // Otherwise an absent or unreadable amount must become 0.0 and not none, because none would
    // read as unlimited traffic.
    if (textOf(account.value(QLatin1String("flow_infinite"))) == QStringLiteral("true"))
        user.flow = std::nullopt;
    else
        user.flow = realOf(account.value(QLatin1String("allflow"))).value_or(0.0);

    user.tokens = mapsOf(data.value(QLatin1String("tokens")));
    // An empty list leaves the count at none instead of 0, which marks it as lacking, so that
    // installing the session can keep the count already known.
    if (!user.tokens.isEmpty())
        user.deviceCount = int(user.tokens.size());
    // What the service answers is what counts for the staff host override.
    noteServiceRoles(user);
    return user;
}

// The one place that decides what is stored and under which key; a field added here needs its
// counterpart in userFromJson if it is to survive a restart. The token is included as it is, so
// this form is not for logs; userText is.
FieldMap userToFields(const User &user)
{
    return FieldMap{
        {QStringLiteral("data"), QVariant::fromValue(user.data)},
        {QStringLiteral("token"), user.token},
        {QStringLiteral("tokens"), QVariant::fromValue(tokensArray(user.tokens))},
        {QStringLiteral("app"), optionalText(user.app)},
        {QStringLiteral("uid"), optionalText(user.uid)},
        {QStringLiteral("oid"), optionalText(user.oid)},
        {QStringLiteral("name"), optionalText(user.name)},
        {QStringLiteral("email"), optionalText(user.email)},
        {QStringLiteral("phone"), optionalText(user.phone)},
        {QStringLiteral("type"), user.type},
        {QStringLiteral("roles"), sortedRoles(user.roles)},
        {QStringLiteral("point"), user.point},
        {QStringLiteral("endTime"), optionalTime(user.endTime)},
        {QStringLiteral("flow"), optionalNumber(user.flow)},
        {QStringLiteral("init"), optionalTime(user.init)},
        {QStringLiteral("deviceCount"), optionalNumber(user.deviceCount)},
        {QStringLiteral("checkedInCount"), optionalNumber(user.checkedInCount)},
        {QStringLiteral("checkInLimit"), optionalNumber(user.checkInLimit)},
    };
}

// Serializes and parses again, so the object holds the same JSON types that a reader of the stored
// text would get. QJsonObject does not keep insertion order, so the fixed key order exists only in
// the serialized text. A JsonWriteError from compactJson passes to the caller.
QJsonObject userToJson(const User &user)
{
    const QJsonDocument document = QJsonDocument::fromJson(compactJson(userToFields(user)));
    return document.object();
}

User userFromJson(const QJsonObject &json)
{
    User user;
    user.data = json.value(QLatin1String("data")).toObject();
    user.token = textOf(json.value(QLatin1String("token"))).value_or(QString());
    const std::pair<std::optional<QString> User::*, const char *> kTextMembers[] = {
        {&User::app, "app"},     {&User::uid, "uid"},     {&User::oid, "oid"},
        {&User::name, "name"},   {&User::email, "email"}, {&User::phone, "phone"},
    };
    for (const auto &[field, key] : kTextMembers)
        user.*field = textOf(json.value(QLatin1String(key)));
    user.type = textOf(json.value(QLatin1String("type"))).value_or(QStringLiteral("free"));
    // Already in points, so it is not divided again: a score of 1239 was stored as 123 and reads
    // back as 123.
    user.point = integerOf(json.value(QLatin1String("point"))).value_or(0);
    user.endTime = storedTime(json.value(QLatin1String("endTime")));
    user.init = storedTime(json.value(QLatin1String("init")));
    // None stays none here, unlike in the reply's reader: unlimited traffic is held as none, and a
    // fallback of 0.0 would turn it into used-up traffic after a restart.
    user.flow = realOf(json.value(QLatin1String("flow")));

    user.roles = rolesFromJson(json.value(QLatin1String("roles")));
    user.tokens = mapsOf(json.value(QLatin1String("tokens")));
    if (const auto count = integerOf(json.value(QLatin1String("deviceCount"))))
        user.deviceCount = int(*count);
    return user;
}

QString userText(const User &user)
{
    QJsonObject data = user.data;
    if (data.contains(QLatin1String("token")))
        data.insert(QStringLiteral("token"), QStringLiteral("<redacted>"));
    // The arguments go in through one call, which replaces the markers in a single pass; with
    // chained calls a "%2" inside the reply data would be taken for a marker.
    return QStringLiteral("User { data: %1, uid: %2, name: %3, type: %4, roles: [%5], token: %6 }")
        .arg(QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)),
             user.uid.value_or(QStringLiteral("none")), user.name.value_or(QStringLiteral("none")), user.type,
             sortedRoles(user.roles).join(QStringLiteral(", ")),
             user.token.isEmpty() ? QStringLiteral("none") : QStringLiteral("<redacted>"));
}

// Builds the whole text before the write is detached, so changing or destroying the record
// afterwards cannot affect what is written. When the record cannot be serialized, no write is
// started and the entry stored earlier remains.
void storeUserSecurely(const User &user)
{
    QString text;
    try {
        text = QString::fromUtf8(compactJson(userToFields(user)));
    } catch (const JsonWriteError &) {
        return;
    }
    detach(writeUserText(std::move(text)));
}

}  // namespace mirrow::app
