/*
 * Turns a raw menu entry into one that a page can draw. prepareMenuItem() runs two stages in a
 * fixed order: normalizeMenuItem() rewrites the entry's keys in place and computes "is_excluded",
 * then checkMenuItemLink() uses the resulting route, icon and "external" values to ask whether a
 * link can be opened. Static tables keyed by route name supply the icons, title keys and
 * configured links. Targeting also reads shared state: the install's identity, the remote
 * configuration and, when no user is passed, the root view's account store.
 * currentMenuItemInputs() gathers that state into one value that can be compared.
 */
#include "menu_item.h"

#include <QHash>
#include <QStringList>
#include <QWidget>
#include <utility>

#include "api/session/user_model.h"
#include "core/config/remote_config.h"
#include "core/config/version_rules.h"
#include "core/i18n/locale_model.h"
#include "core/i18n/placeholders.h"
#include "core/identity/app_identity.h"
#include "core/navigation/links.h"
#include "core/navigation/open_route.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/store_providers.h"
#include "ui/shell/skin/skin.h"

namespace mirrow::app {
namespace {

const QString kRoute = QStringLiteral("route");
const QString kIcon = QStringLiteral("icon");
const QString kTitle = QStringLiteral("title");
const QString kExternal = QStringLiteral("external");
const QString kValidRoute = QStringLiteral("valid_route");
const QString kExcluded = QStringLiteral("is_excluded");

// Both fields are filled for every name, so a lookup just picks one by skin and never has to test
// for a missing product icon.
struct IconRow {
    int alias;
    int product;
};

// Code points of the Material icon font; the second applies while the product skin is current.
const QHash<QString, IconRow> &iconTable()
{
    static const QHash<QString, IconRow> table = [] {
        QHash<QString, IconRow> rows;
        // A product value of -1 means the name has no separate icon and the alias is stored twice:
        // "home" gets 0xE318 in both fields, while "menu" gets 0xE669 and 0xE3DC.
        auto add = [&rows](std::initializer_list<const char *> names, int alias, int product = -1) {
            for (const char *name : names)
                rows.insert(QString::fromLatin1(name), {alias, product < 0 ? alias : product});
        };
        add({"storeFront"}, 0xE60C);
        add({"country", "nodes", "nodesRegular", "nodesVip"}, 0xE3AC);
        add({"menu"}, 0xE669, 0xE3DC);
        add({"account", "accountMenu"}, 0xE042, 0xE043);
        add({"home"}, 0xE318);
        add({"accountManage"}, 0xF085E);
        add({"planUpgrade"}, 0xE694);
        add({"myPlans"}, 0xE0A5);
        add({"store", "storeVip"}, 0xF37D, 0xE59C);
        add({"couponCenter", "redeem", "giftCode"}, 0xE13E);
        add({"share"}, 0xE45C, 0xE593);
        add({"shareHistory"}, 0xEF7A);
        add({"sharePoster"}, 0xE593);
        add({"agentPage"}, 0xE11C);
        add({"luckySpin"}, 0xE143);
        add({"refer"}, 0xE5C6, 0xE4A3);
        add({"contact", "liveChat"}, 0xE4A9, 0xE621);
        add({"faq"}, 0xF0B0, 0xF00CF);
        add({"topSites"}, 0xE08F);
        add({"setting"}, 0xE581, 0xE57F);
        add({"routingMode"}, 0xE080);
        add({"languages"}, 0xE366);
        add({"unbind"}, 0xF6A8);
        add({"about"}, 0xE33D, 0xE33C);
        add({"logout"}, 0xF88B, 0xEAAC);
        add({"login"}, 0xF88A, 0xEAAB);
        add({"repairNetwork"}, 0xE2F2);
        add({"notice"}, 0xE450);
        add({"toursReset"}, 0xE670);
        add({"telegram", "telegramGroup"}, 0xF0586);
        add({"website"}, 0xE6DD);
        add({"backupDomain"}, 0xF6DF, 0xE172);
        add({"featureRequest"}, 0xE37B);
        add({"bugReport"}, 0xE115);
        add({"helpMenu"}, 0xE620);
        add({"deleteAccount"}, 0xE1B9);
        add({"inAppMessage"}, 0xE3E0);
        return rows;
    }();
    return table;
}

// The values are translation keys, not text. Names with an icon but no row here, such as "login"
// and "logout", serve as their own key in menuTitleKeyFor(), which also handles "refer"
// separately.
const QHash<QString, QString> &titleTable()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> rows;
        auto add = [&rows](std::initializer_list<const char *> names, const char *key) {
            for (const char *name : names)
                rows.insert(QString::fromLatin1(name), QString::fromLatin1(key));
        };
        add({"nodes", "nodesRegular", "nodesVip"}, "menu_nodes");
        add({"menu"}, "menu_menu");
        add({"account", "accountMenu"}, "menu_account");
        add({"home"}, "menu_home");
        add({"helpMenu"}, "menu_help");
        add({"deleteAccount"}, "menu_delete_account");
        add({"accountManage"}, "menu_account_manage");
        add({"planUpgrade"}, "menu_plan_upgrade");
        add({"myPlans"}, "menu_my_plans");
        add({"store", "storeVip"}, "menu_plan");
        add({"couponCenter"}, "menu_coupon_center");
        add({"redeem"}, "menu_redeem");
        add({"share"}, "menu_share");
        add({"shareHistory"}, "menu_history");
        add({"sharePoster"}, "menu_share_poster");
        add({"giftCode"}, "menu_gift_code");
        add({"agentPage"}, "menu_agent");
        add({"luckySpin"}, "menu_lucky_spin");
        add({"contact"}, "menu_contact");
        add({"faq"}, "menu_faq");
        add({"topSites"}, "menu_top_sites");
        add({"setting"}, "menu_settings");
        add({"routingMode"}, "menu_routing_mode");
        add({"languages"}, "menu_language");
        add({"country"}, "menu_country");
        add({"unbind"}, "menu_device_unbind");
        add({"about"}, "menu_about");
        add({"notice"}, "notice_contact_title");
        add({"toursReset"}, "tours_reset");
        add({"repairNetwork"}, "repair_network");
        add({"liveChat"}, "online_support");
        add({"telegram"}, "contact_telegram");
        add({"telegramGroup"}, "contact_telegram_group");
        add({"website"}, "contact_website");
        add({"backupDomain"}, "backup_domain");
        add({"featureRequest"}, "menu_feature_request");
        add({"bugReport"}, "menu_bug_report");
        return rows;
    }();
    return table;
}

// Routes that stand for a configured link, with the configuration key of that link.
const QHash<QString, QString> &linkRoutes()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("liveChat"), QStringLiteral("live_chat_link")},
        {QStringLiteral("telegram"), QStringLiteral("contact_telegram")},
        {QStringLiteral("telegramGroup"), QStringLiteral("contact_telegram_group")},
        {QStringLiteral("website"), QStringLiteral("contact_website")},
        {QStringLiteral("featureRequest"), QStringLiteral("feature_request_link")},
        {QStringLiteral("bugReport"), QStringLiteral("bug_report_link")},
    };
    return table;
}

// An integer in decimal or after "0x" in hexadecimal.
std::optional<qint64> readInteger(const QString &text)
{
    // "0xE318" is cut to "E318" and read in base 16 as 58136; "58136" gives the same number in
    // base 10. "E318" without the prefix fails, as does empty text, and both give nullopt.
    const QString trimmed = text.trimmed();
    bool ok = false;
    qint64 value = 0;
    if (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = trimmed.mid(2).toLongLong(&ok, 16);
    else
        value = trimmed.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A missing key, an invalid value and a null all read as empty text, so callers need only one
// test. Numbers come back as decimal text, which lets readInteger() accept a value stored either
// as a number or as a string.
QString textOf(const QVariant &value) { return value.isValid() && !value.isNull() ? value.toString() : QString(); }

// A single tag becomes a one-element list.
QVariantList tagsOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return value.toList();
    return {value};
}

// Null while the root navigator has no context. The user is then unknown, and menuTagMatches()
// answers false for tags that only a user could match.
const UserModel *rootUserModel()
{
    QWidget *context = rootNavigatorKey().currentContext();
    return context ? readStore<UserModel>(context) : nullptr;
}

bool anyTagMatches(const QVariantList &tags, const UserModel *user)
{
    for (const QVariant &tag : tags)
        if (menuTagMatches(tag, user))
            return true;
    return false;
}

}  // namespace

// Digits are dropped as well, so "vip1" and "vip2" both become "vip" and count as the same user
// kind in menuTagMatches().
QString lettersOnlyLowercase(const QString &text)
{
    QString result;
    for (const QChar c : text.toLower())
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            result.append(c);
    return result;
}

QString menuTitleKeyFor(const QString &route)
{
    const QString name = normalizeRouteName(route);
    if (name == QLatin1String("refer")) {
        const QString key = QStringLiteral("refer_app_title");
        // The empty fallback makes a missing text visible: if "refer_app_title" has no
        // translation, the other key is used. The answer therefore depends on the loaded texts,
        // which is why currentMenuItemInputs() records it.
        return translate(key, QString()).isEmpty() ? QStringLiteral("computer_refer_mobile") : key;
    }
    return titleTable().value(name, name);
}

QVariant menuIconFor(const QString &text)
{
    const QString name = normalizeRouteName(text);
    const auto row = iconTable().constFind(name);
    if (row != iconTable().cend()) {
        // The current skin's variant: the product skin has icons of its own.
        const bool product = dynamic_cast<const ProductSkin *>(&Skin::current()) != nullptr;
        return product ? row->product : row->alias;
    }
    // The number is read from the text as given, not from the normalised name. If this fails too,
    // the null result makes normalizeMenuItem() try the route's icon and later lets
    // checkMenuItemLink() set the link icon.
    if (auto value = readInteger(text))
        return int(*value);
    return {};
}

// Tests the install first and the user last, and the first hit decides, so the account store is
// read only when no install test matched.
bool menuTagMatches(const QVariant &tagValue, const UserModel *user)
{
    const QString tag = textOf(tagValue);
    const QString channel = AppIdentity::channel();
    // The service targets this program by the platform tag it registered under.
    if (tag == AppIdentity::platform() || tag == channel || matchesWildcard(tag, channel) ||
        tag == AppIdentity::bundleID())
        return true;
    // The tests above need the tag's exact text or a wildcard on the channel. From here on only
    // letters count, so "Logged-Out" and "logged_out" are the same tag.
    const QString letters = lettersOnlyLowercase(tag);
    if (RemoteConfig::instance().derived().reviewMode && letters == QLatin1String("appreview"))
        return true;
    if (!user)
        user = rootUserModel();
    if (!user)
        return false;
    const QString kind = lettersOnlyLowercase(user->userKind());
    if (letters == kind)
        return true;
    // For a user of kind "guest", the tags "guest" and "Logged-Out" match and "logged_in" does
    // not. A kind other than these two counts as logged in.
    const bool signedOut = kind == QLatin1String("guest") || kind == QLatin1String("anonymous");
    return letters == (signedOut ? QLatin1String("loggedout") : QLatin1String("loggedin"));
}

MenuItem &normalizeMenuItem(MenuItem &item, const UserModel *user)
{
    // The route comes first because the icon, title and link steps look things up by it. The local
    // copy keeps the name even after a link route's entry is overwritten with its address below.
    const QString route = normalizeRouteName(textOf(item.value(kRoute)));
    item.insert(kRoute, route);

    const QString iconText = textOf(item.value(kIcon));
    // The item's own icon text wins over the route. If that text is neither a known name nor a
    // number, the route's icon is used: an unknown icon name on "home" still gives the icon of
    // "home".
    QVariant icon = menuIconFor(iconText.isEmpty() ? route : iconText);
    if (!iconText.isEmpty() && icon.isNull())
        icon = menuIconFor(route);
    item.insert(kIcon, icon);
    item.insert(QStringLiteral("trailing_icon"), menuIconFor(textOf(item.value(QStringLiteral("trailing_icon")))));

    // Only an absent or null title gets the default key. An empty one counts as given and is not
    // replaced.
    const QString title = item.contains(kTitle) && !item.value(kTitle).isNull() ? textOf(item.value(kTitle))
                                                                                : menuTitleKeyFor(route);
    item.insert(kTitle, fillPlaceholders(title));

    // The name gives way to the configured address, or stays if none is configured. "external" is
    // set in both cases, so checkMenuItemLink() tests whatever the route then holds.
    if (const auto link = linkRoutes().constFind(route); link != linkRoutes().cend()) {
        if (auto value = RemoteConfig::instance().value(*link))
            item.insert(kRoute, *value);
        item.insert(kExternal, true);
    }

    const QString colour = QStringLiteral("color");
    if (item.contains(colour)) {
        // A colour such as 0xFFFBC02D is 4294688813, more than a signed 32-bit integer holds, so
        // it is read as 64 bits and stored as unsigned 32. Text that is not a number removes the
        // key, as with the font size below, so a reader finds a number or nothing.
        if (auto value = readInteger(textOf(item.value(colour))))
            item.insert(colour, QVariant::fromValue(quint32(*value)));
        else
            item.remove(colour);
    }
    const QString fontSize = QStringLiteral("font_size");
    if (item.contains(fontSize)) {
        bool ok = false;
        const double size = textOf(item.value(fontSize)).toDouble(&ok);
        if (ok)
            item.insert(fontSize, size);
        else
            item.remove(fontSize);
    }

    // From here on the flag is only ever raised, so the order of the tests below does not matter
    // and an include match cannot undo an exclusion. An excluded item is marked, not removed.
    bool excluded = textOf(item.value(kTitle)).isEmpty() || route == QLatin1String("menu");
    const QString excludeKey = QStringLiteral("exclude");
    const QString includeKey = QStringLiteral("include");
    if ((item.contains(excludeKey) || item.contains(includeKey)) && !user)
        user = rootUserModel();  // looked up once for the item's tags
    if (item.contains(excludeKey)) {
        const QVariantList tags = tagsOf(item.value(excludeKey));
        item.insert(excludeKey, tags);
        if (anyTagMatches(tags, user))
            excluded = true;
    }
    // An item with this key must match at least one tag. An empty list therefore excludes it for
    // everyone, while an empty "exclude" list excludes no one.
    if (item.contains(includeKey)) {
        const QVariantList tags = tagsOf(item.value(includeKey));
        item.insert(includeKey, tags);
        if (!anyTagMatches(tags, user))
            excluded = true;
    }
    // An absent, null or empty bound is passed as nullopt, not as an empty version. Note the order
    // of the call below: the maximum comes first.
    auto bound = [&item](const char *key) -> std::optional<QString> {
        const QString text = textOf(item.value(QString::fromLatin1(key)));
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    };
    if (isVersionOutside(bound("max_version"), bound("min_version")))
        excluded = true;
    // Written on every pass, so readers always find the key, and a value that came with the
    // configuration is replaced.
    item.insert(kExcluded, excluded);
    return item;
}

// If normalizeMenuItem() comes to depend on another outside value, that value must be added here
// too; otherwise two different states would compare equal.
MenuItemInputs currentMenuItemInputs()
{
    MenuItemInputs inputs;
    const RemoteConfig &config = RemoteConfig::instance();
    // Iterating a QHash yields its values, here the configuration keys. The table is built once
    // and not changed, so the order stays the same within a run and two lists can be compared
    // position by position.
    for (const QString &key : linkRoutes())
        inputs.links.append(config.value(key));
    inputs.reviewMode = config.derived().reviewMode;
    inputs.officialWebDomain = config.derived().officialWebDomain;
    inputs.identity = {AppIdentity::app(),      AppIdentity::source(),    AppIdentity::clipboardSource(),
                       AppIdentity::channel(),  AppIdentity::platform(),  AppIdentity::device(),
                       AppIdentity::osVersion(), AppIdentity::lang(),     AppIdentity::bundleID(),
                       AppIdentity::version(),  AppIdentity::build()};
    // Stays unset when there is no root account store, which compares as different from a user
    // whose kind is empty.
    if (const UserModel *user = rootUserModel())
        inputs.userKind = user->userKind();
    inputs.productSkin = dynamic_cast<const ProductSkin *>(&Skin::current()) != nullptr;
    inputs.referTitleKey = menuTitleKeyFor(QStringLiteral("refer"));
    return inputs;
}

// The item is taken by value, so the coroutine owns its copy across the waits. An external item
// without an icon is tested once, and the second step reuses the answer. An internal item with an
// icon is not tested here and gains no "valid_route".
QCoro::Task<MenuItem> checkMenuItemLink(MenuItem item)
{
    const auto isExternal = [&item] { return item.contains(kExternal) && item.value(kExternal).toBool(); };
    if (isExternal())
        item.insert(kValidRoute, co_await canOpenLink(textOf(item.value(kRoute))));
    if (item.value(kIcon).isNull()) {
        // Stores an explicit null, so the key exists even if the link cannot be opened.
        item.insert(kIcon, QVariant());
        if (!item.contains(kValidRoute))
            item.insert(kValidRoute, co_await canOpenLink(textOf(item.value(kRoute))));
        if (item.value(kValidRoute).toBool())
            item.insert(kIcon, kLinkIcon);
    }
    co_return item;
}

QCoro::Task<MenuItem> prepareMenuItem(MenuItem item, const UserModel *user)
{
    // QCoro tasks start running at the call, so `user` is used before the first wait and need not
    // outlive the call.
    normalizeMenuItem(item, user);
    co_return co_await checkMenuItemLink(std::move(item));
}

}  // namespace mirrow::app
