#include "outside_links.h"

#include <QHash>
#include <QStringList>

#include "core/router/route_state.h"

namespace mirrow::app {
namespace {

// Pages an outside link may open, with the parameters it may give them. "paymentPending" takes only the
// order to follow: what it shows of a payment (address, amount, QR code) and any result come only from the
// app's own payment flow and the order query. Left out: "code" (a step of a flow the user started),
// "paymentStatus" (a result, and an inquiry address a link would choose), "giftCode" (a card poster the link would make up), "unbind" (device
// lists come only from sign-in) and "webPage" (it would load any address); "login" takes no account and no
// password from outside, so a link cannot fill in credentials that are not the user's.
const QHash<QString, QStringList> &allowedPages()
{
    static const QHash<QString, QStringList> table{
        {"init", {}},
        {"home", {}},
        {"login", {}},
        {"register", {"type", "accType", "name", "username", "phone", "isoCode", "dialCode", "code", "referral", "sub"}},
        {"nodes", {"type"}},
        {"menu", {}},
        {"account", {}},
        {"accountManage", {}},
        {"planUpgrade", {"pid", "devices"}},
        {"store", {"type", "coupon", "showIAP", "id", "pid", "devices"}},
        {"paymentPending", {"oid"}},
        {"couponCenter", {"tab", "code"}},
        {"redeem", {"code"}},
        {"share", {"scrollTo"}},
        {"shareHistory", {}},
        {"sharePoster", {}},
        {"agentPage", {}},
        {"luckySpin", {}},
        {"refer", {}},
        {"contact", {}},
        {"faq", {"title", "contain"}},
        {"topSites", {}},
        {"setting", {}},
        {"routingMode", {}},
        {"languages", {}},
        {"country", {}},
        {"about", {}},
        {"myPlans", {}},
        {"accountMenu", {}},
        {"helpMenu", {}},
        {"recoverUsername", {}},
        {"inAppMessage", {}},
    };
    return table;
}

// Actions that only show something or ask first; signing out, deleting the account, repairing the
// network and switching API domains are never started from outside.
const QStringList &allowedActions()
{
    static const QStringList actions{"notice", "toursReset"};
    return actions;
}

QString routeNameOfPath(const QString &path)
{
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return QStringLiteral("home");
    if (segments.size() > 1)
        return QString();
    return segments.first();
}

}  // namespace

bool outsideMayOpen(const QString &name) { return allowedPages().contains(name) || allowedActions().contains(name); }

QVariantMap outsideParameters(const QString &name, const QVariantMap &parameters)
{
    const QStringList allowed = allowedPages().value(name);
    QVariantMap out;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        if (allowed.contains(it.key()))
            out.insert(it.key(), it.value());
    return out;
}

QString outsideLocation(const QString &path, const QString &encodedQuery, const QString &fragment)
{
    const QString name = routeNameOfPath(path);
    if (!allowedPages().contains(name))
        return QStringLiteral("/");
    const QStringList allowed = allowedPages().value(name);
    QList<QueryItem> kept;
    for (const QueryItem &item : parseQuery(encodedQuery))
        if (allowed.contains(item.first))
            kept.append(item);
    QString location = path;
    if (!kept.isEmpty())
        location += QLatin1Char('?') + encodeQuery(kept);
    if (!fragment.isEmpty())
        location += QLatin1Char('#') + fragment;
    return location;
}

}  // namespace mirrow::app
