/*
 * Turns a navigation into the map of parameters its page is built with. routePageParameters finds
 * a rule in a static table by route name and hands it two maps: `source`, which is the extra when
 * that is a map and the location's query otherwise, and `extra`, which is empty when the extra is
 * not a map. A rule reads from `source` what a link may supply and from `extra` what must come
 * from the app's own navigation, so the map chosen for each key keeps the two apart. Small readers
 * turn unusable values into none or a default.
 */
#include "route_args.h"

#include <QHash>
#include <QRegularExpression>
#include <functional>
#include <optional>

#include "route_callbacks.h"
#include "route_extra_codec.h"

namespace mirrow::app {
namespace {

using Rule = std::function<QVariantMap(const QVariantMap &source, const QVariantMap &extraMap)>;

// None covers both an invalid variant and one holding nullptr. An empty text is not none, so it
// counts as given wherever a fallback is chosen.
bool isNone(const QVariant &value) { return !value.isValid() || value.metaType().id() == QMetaType::Nullptr; }

// The value's text form; none stays none.
QVariant text(const QVariantMap &source, const QString &key)
{
    const QVariant value = source.value(key);
    if (isNone(value))
        return QVariant();
    return value.toString();
}

QVariant textOr(const QVariantMap &source, const QString &key, const QString &fallback)
{
    const QVariant value = text(source, key);
    return value.isValid() ? value : QVariant(fallback);
}

// "true", "1" or "on" in any case.
bool flag(const QVariant &value)
{
    if (isNone(value))
        return false;
    // Going through the text form lets a boolean, a number and a query's text share one test:
    // true, 1 and "ON" pass, while "yes", or " true" with its space, is false.
    const QString lowered = value.toString().toLower();
    return lowered == QLatin1String("true") || lowered == QLatin1String("1") || lowered == QLatin1String("on");
}

// Keeps three outcomes apart: none when the key is absent, otherwise true or false, so a page can
// tell "sub=0" from no "sub" at all.
QVariant flagIfPresent(const QVariantMap &source, const QString &key)
{
    const QVariant value = source.value(key);
    return isNone(value) ? QVariant() : QVariant(flag(value));
}

bool isWholeNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// A whole number written in decimal digits with an optional sign; fractions and other texts give none.
std::optional<qlonglong> parseInteger(const QVariant &value)
{
    if (isNone(value))
        return std::nullopt;
    if (isWholeNumber(value))
        return value.toLongLong();
    // Floating-point values must be refused before the text test, because 3.0 is written as "3"
    // and would pass as a whole number.
    if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float)
        return std::nullopt;
    static const QRegularExpression kInteger(QStringLiteral("^[+-]?[0-9]+$"));
    const QString written = value.toString().trimmed();
    if (!kInteger.match(written).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern sets no length limit, so the conversion still has to report overflow:
    // "9223372036854775807" is accepted and one more gives none.
    const qlonglong number = written.toLongLong(&ok);
    return ok ? std::optional<qlonglong>(number) : std::nullopt;
}

QVariant integerOrNone(const QVariant &value)
{
    const auto number = parseInteger(value);
    return number ? QVariant(*number) : QVariant();
}

QVariant typeOfFlow(const QVariantMap &source)
{
    const QVariant type = text(source, QStringLiteral("type"));
    return type.toString() == QLatin1String("pass_set") ? QStringLiteral("pass_set") : QStringLiteral("register");
}

// The test is on the metatype registered under `tag`: a plain map that merely looks like the
// record becomes none, and so does any value while no kind is registered under that tag.
QVariant recordOrNone(const QVariant &value, const char *tag)
{
    return isRouteRecord(value, QString::fromLatin1(tag)) ? value : QVariant();
}

QVariant phoneOf(const QVariantMap &source)
{
    const QVariant phone = source.value(QStringLiteral("phone"));
    if (isRouteRecord(phone, QString::fromLatin1(kPhoneNumberTag)))
        return phone;
    // A "phone" that is not a record signals that the number was given as texts. The registered
    // rule then gets the whole source, since the number is put together from several entries;
    // without "phone" the rule is not asked.
    const RouteRecordKind *kind = routeRecordKindByTag(QString::fromLatin1(kPhoneNumberTag));
    if (isNone(phone) || !kind || !kind->fromRouteParameters)
        return QVariant();
    return kind->fromRouteParameters(source);
}

// The metatype must match exactly, with no conversion, so a text from a query cannot stand in for
// live code.
template <typename Callback>
QVariant callbackOrNone(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<Callback>() ? value : QVariant();
}

QVariant listOfMapsOrNone(const QVariant &value)
{
    if (value.metaType().id() != QMetaType::QVariantList)
        return QVariant();
    // One element of another type discards the whole list rather than being skipped; an empty list
    // passes and stays distinct from none.
    for (const QVariant &element : value.toList())
        if (element.metaType().id() != QMetaType::QVariantMap)
            return QVariant();
    return value;
}

// The order to follow may come from anywhere; what the page shows of a payment (its address, amount, QR
// code and method) only from a pay reply the app itself handed over, never from a location's query.
QVariantMap paymentPending(const QVariantMap &source, const QVariantMap &extra)
{
    QVariantMap flat;
    flat.insert(QStringLiteral("oid"), text(source, QStringLiteral("oid")));
    // Absent entries are inserted as invalid values, so `flat` holds all its keys; the merge below
    // must therefore test validity as well as presence.
    for (const char *key : {"method", "amount", "expire", "mode"})
        flat.insert(QString::fromLatin1(key), text(extra, QString::fromLatin1(key)));
    QVariant payUrl = text(extra, QStringLiteral("payurl"));
    // "url" is a second name for the payment address; it counts when "payurl" is none, not when it
    // is empty.
    if (!payUrl.isValid())
        payUrl = text(extra, QStringLiteral("url"));
    flat.insert(QStringLiteral("payurl"), payUrl);

    QVariantMap payment = flat;
    const QVariant given = extra.value(QStringLiteral("payment"));
    if (given.metaType().id() == QMetaType::QVariantMap) {
        payment = given.toMap();
        // The given map decides which keys exist, and valid flat entries override their values.
        // With amount "7" and method "card" in the extra beside a payment of {amount: "5", oid:
        // "A1"}, the result is {amount: "7", oid: "A1"}: oid has no flat value to replace it, and
        // method is not added.
        for (auto it = payment.begin(); it != payment.end(); ++it)
            if (flat.contains(it.key()) && flat.value(it.key()).isValid())
                it.value() = flat.value(it.key());
    }
    // Either sign is enough. The mode is the extra's own top-level entry; one held only inside
    // "payment" has no say here.
    const bool qrcode = flag(extra.value(QStringLiteral("qrcode"))) ||
                        flat.value(QStringLiteral("mode")).toString().toLower() == QLatin1String("qrcode");
    return {
        {"payment", payment},
        {"qrcode", qrcode},
        {"fromOid", text(extra, QStringLiteral("fromOid"))},
        {"currentOrder", recordOrNone(extra.value(QStringLiteral("currentOrder")), kAccessTag)},
        {"upgradeOrder", recordOrNone(extra.value(QStringLiteral("upgradeOrder")), kAccessTag)},
    };
}

// The link a poster's QR code holds comes only from the app's own navigation: from a location's query it
// would put any address under the card's code, so the page builds the link from the configured template.
QVariantMap giftCode(const QVariantMap &source, const QVariantMap &extra)
{
    QVariant card = recordOrNone(source.value(QStringLiteral("card")), kStoreCreditTag);
    // A record handed over wins. Failing that, a true "custom" builds the card from the source's
    // own entries, with the reader's defaults for those that are missing; otherwise the card stays
    // none.
    if (!card.isValid() && flag(source.value(QStringLiteral("custom")))) {
        if (const RouteRecordKind *kind = routeRecordKindByTag(QString::fromLatin1(kStoreCreditTag)); kind && kind->fromMap)
            card = kind->fromMap(source);
    }
    return {{"card", card}, {"card_no", text(source, QStringLiteral("card_no"))},
            {"gift_link", text(extra, QStringLiteral("gift_link"))}};
}

QVariantMap registerPage(const QVariantMap &source, const QVariantMap &extra)
{
    const QString accType = text(source, QStringLiteral("accType")).toString();
    const bool knownAccType = accType == QLatin1String("email") || accType == QLatin1String("phone") ||
                              accType == QLatin1String("username");
    QVariant code = text(source, QStringLiteral("code"));
    if (code.isValid()) {
        static const QRegularExpression kNotDigit(QStringLiteral("[^0-9]"));
        // Everything but the digits 0 to 9 is dropped, so "12-34 56" becomes "123456". A code
        // without digits ends as an empty text, not as none.
        code = code.toString().remove(kNotDigit);
    }
    return {
        {"type", typeOfFlow(source)},
        {"accType", knownAccType ? QVariant(accType) : QVariant()},
        {"name", textOr(source, QStringLiteral("name"), QString())},
        {"username", textOr(source, QStringLiteral("username"), QString())},
        {"prev", textOr(extra, QStringLiteral("prev"), QStringLiteral("register"))},
        {"phone", phoneOf(source)},
        {"code", code},
        {"referral", text(source, QStringLiteral("referral"))},
        {"sub", flagIfPresent(source, QStringLiteral("sub"))},
    };
}

QVariantMap nodes(const QVariantMap &source)
{
    const QVariant type = text(source, QStringLiteral("type"));
    int tab = 0;
    if (type.toString() == QLatin1String("regular"))
        tab = 1;
    else if (type.toString() == QLatin1String("vip"))
        tab = 2;
    return {{"type", type}, {"initialTab", tab}};
}

QVariantMap none(const QVariantMap &, const QVariantMap &) { return {}; }

// Built once, on first use. Each call returns the same object, which lets the caller compare an
// iterator from one call with the end from another.
const QHash<QString, Rule> &rules()
{
    static const QHash<QString, Rule> table{
        {"init", none},
        {"home", none},
        // What fills the account and the hidden password comes only from the app's own navigation: a
        // location's query is what any link can write.
        {"login",
         [](const QVariantMap &, const QVariantMap &e) -> QVariantMap {
             return {{"name", text(e, "name")}, {"password", text(e, "password")},
                     {"prev", textOr(e, "prev", "login")}};
         }},
        {"code",
         [](const QVariantMap &s, const QVariantMap &e) -> QVariantMap {
             return {{"type", typeOfFlow(s)}, {"name", textOr(s, "name", QString())},
                     {"prev", textOr(e, "prev", "code")}, {"phone", phoneOf(s)}};
         }},
        {"register", registerPage},
        {"nodes", [](const QVariantMap &s, const QVariantMap &) { return nodes(s); }},
        {"menu", none},
        {"account", none},
        {"accountManage", none},
        {"planUpgrade",
         [](const QVariantMap &s, const QVariantMap &) -> QVariantMap {
             return {{"pid", text(s, "pid")}, {"devices", integerOrNone(s.value("devices"))}};
         }},
        {"store",
         [](const QVariantMap &s, const QVariantMap &) -> QVariantMap {
             // Taking the text first changes what counts as a number: a floating-point 3.0 becomes
             // "3" and is read as 3, whereas "planUpgrade" passes the raw value and gets none.
             const QVariant devices = text(s, "devices");
             return {{"type", text(s, "type")},       {"coupon", text(s, "coupon")},
                     {"showIAP", flagIfPresent(s, "showIAP")}, {"id", text(s, "id")},
                     {"pid", text(s, "pid")},         {"devices", integerOrNone(devices)}};
         }},
        {"paymentPending", [](const QVariantMap &s, const QVariantMap &e) { return paymentPending(s, e); }},
        // A result comes only from the app's own payment flow: a location cannot declare a payment made.
        {"paymentStatus",
         [](const QVariantMap &s, const QVariantMap &e) -> QVariantMap {
             QVariant link = text(s, "link");
             if (!link.isValid())
                 link = text(s, "url");
             return {{"status", text(e, "status")}, {"link", link}, {"success", flagIfPresent(e, "success")}};
         }},
        {"couponCenter",
         [](const QVariantMap &s, const QVariantMap &) -> QVariantMap {
             return {{"tab", parseInteger(text(s, "tab")).value_or(0)}, {"code", text(s, "code")}};
         }},
        {"redeem",
         [](const QVariantMap &s, const QVariantMap &) -> QVariantMap {
             return {{"tab", 1}, {"code", text(s, "code")}};
         }},
        {"share",
         [](const QVariantMap &s, const QVariantMap &) -> QVariantMap { return {{"scrollTo", text(s, "scrollTo")}}; }},
        {"shareHistory", none},
        {"sharePoster",
         [](const QVariantMap &s, const QVariantMap &) -> QVariantMap {
             return {{"uid", text(s, "uid")}, {"referral_link", text(s, "referral_link")}};
         }},
        {"giftCode", giftCode},
        {"agentPage",
         [](const QVariantMap &s, const QVariantMap &) -> QVariantMap {
             return {{"onBack", callbackOrNone<TextCallback>(s.value("onBack"))}};
         }},
        {"luckySpin", none},
        {"refer", none},
        {"contact", none},
        {"faq",
         [](const QVariantMap &s, const QVariantMap &) -> QVariantMap {
             // flag gives false for a missing "contain", so the page receives a plain true or
             // false and never none.
             return {{"title", text(s, "title")}, {"contain", flag(s.value("contain"))}};
         }},
        {"topSites", none},
        {"setting", none},
        {"routingMode", none},
        {"languages", none},
        {"country", none},
        // The sign-in mode's device list and sign-in come only from the login page; from a location the page
        // is always the account's own device list.
        {"unbind",
         [](const QVariantMap &, const QVariantMap &e) -> QVariantMap {
             return {{"tokens", listOfMapsOrNone(e.value("tokens"))},
                     {"login", callbackOrNone<LoginCallback>(e.value("login"))}};
         }},
        {"about",
         [](const QVariantMap &, const QVariantMap &) -> QVariantMap {
             return {{"logoTemplate", QString::fromLatin1(kAboutLogoTemplate)}};
         }},
        {"webPage",
         [](const QVariantMap &s, const QVariantMap &) -> QVariantMap {
             return {{"initUrl", textOr(s, "initUrl", QString())}};
         }},
        {"myPlans", none},
        {"accountMenu", none},
        {"helpMenu", none},
        {"recoverUsername",
         [](const QVariantMap &s, const QVariantMap &) -> QVariantMap {
             return {{"setRecoveredCred", callbackOrNone<TextCallback>(s.value("setRecoveredCred"))}};
         }},
        {"inAppMessage", none},
    };
    return table;
}

}  // namespace

QVariantMap routePageParameters(const QString &name, const RouteState &state)
{
    const auto rule = rules().constFind(name);
    if (rule == rules().constEnd())
        return {};
    // The extra and the query are not merged: with {"code": "A"} as extra, an "id" in the query is
    // not seen. An extra that is not a map counts as absent here, and the query is used.
    const QVariantMap extra = state.extraIsMap() ? state.extra.toMap() : QVariantMap();
    const QVariantMap source = state.extraIsMap() ? extra : state.queryParameters;
    return (*rule)(source, extra);
}

}  // namespace mirrow::app
