/*
 * Holds the fixed list of page route names and tells by an exact, case-sensitive search whether a
 * name is in it; the names "init" and "home" are not listed, so they do not count as page routes.
 */
#include "route_names.h"

namespace mirrow::app {

const QStringList &pageRouteNames()
{
    static const QStringList names{
        "login",       "code",      "register",   "nodes",       "menu",         "account",     "accountManage",
        "planUpgrade", "store",     "paymentPending", "paymentStatus", "couponCenter", "redeem",  "share",
        "shareHistory", "sharePoster", "giftCode", "agentPage",   "luckySpin",    "refer",       "contact",
        "faq",         "topSites",  "setting",    "routingMode", "languages",    "country",     "unbind",
        "about",       "webPage",   "myPlans",    "accountMenu", "helpMenu",     "recoverUsername", "inAppMessage",
    };
    return names;
}

bool isPageRouteName(const QString &name) { return pageRouteNames().contains(name); }

}  // namespace mirrow::app
