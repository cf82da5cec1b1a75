#include "menu_lists.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <utility>
#include <vector>

#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/logs/caught.h"

namespace mirrow::app {
namespace {

const QString kExcludedKey = QStringLiteral("is_excluded");
const QString kValidRouteKey = QStringLiteral("valid_route");

std::optional<MenuLists> &lists()
{
    static std::optional<MenuLists> value;
    return value;
}

// What the lists last loaded were made of: the six menus' configured texts and what their items are normalised
// against.
struct MenuSources {
    QList<std::optional<QString>> configured;
    MenuItemInputs items;

    bool operator==(const MenuSources &) const = default;
};

std::optional<MenuSources> &loadedSources()
{
    static std::optional<MenuSources> value;
    return value;
}

MenuLists &current()
{
    if (!lists()) {
        lists().emplace();
        lists()->menuRegions = defaultMenuRegions();
        lists()->bottomNavMenus = defaultBottomNavMenus();
        lists()->accountMenus = defaultAccountMenus();
        lists()->helpMenus = defaultHelpMenus();
        lists()->contactMenus = defaultContactItems();
    }
    return *lists();
}

MenuItem builtIn(const char *route)
{
    MenuItem item{{QStringLiteral("route"), QString::fromLatin1(route)}};
    return normalizeMenuItem(item);
}

QList<MenuItem> builtInGroup(std::initializer_list<const char *> routes)
{
    QList<MenuItem> group;
    for (const char *route : routes)
        group.append(builtIn(route));
    return group;
}

bool isExcluded(const MenuItem &item) { return item.value(kExcludedKey).toBool(); }
bool isInvalidLink(const MenuItem &item) { return item.contains(kValidRouteKey) && !item.value(kValidRouteKey).toBool(); }

// What a flat list does with an item whose link cannot be opened here.
enum class DeadLinks { Drop, Keep };

// Items of a flat list that can be shown: not excluded and, unless kept, openable; in their order.
QList<MenuItem> shownFlat(const QList<MenuItem> &items, DeadLinks dead)
{
    QList<MenuItem> shown;
    for (const MenuItem &item : items)
        if (!isExcluded(item) && (dead == DeadLinks::Keep || !isInvalidLink(item)))
            shown.append(item);
    return shown;
}

// Starts every item's task at once, then collects them in order.
template <typename Make>
QCoro::Task<QList<MenuItem>> allOf(const QList<MenuItem> &items, Make make)
{
    std::vector<QCoro::Task<MenuItem>> tasks;
    tasks.reserve(items.size());
    for (const MenuItem &item : items)
        tasks.push_back(make(item));
    QList<MenuItem> results;
    for (auto &task : tasks)
        results.append(co_await std::move(task));
    co_return results;
}

// The contact page shows an entry whose link cannot open here as a tile that ignores taps, so its list
// keeps them, configured or built in; the toolbar drops them.
DeadLinks deadLinksOf(bool contact) { return contact ? DeadLinks::Keep : DeadLinks::Drop; }

// The flat loaders' fallback: the contact defaults with their links checked; the toolbar is empty.
QCoro::Task<QList<MenuItem>> flatFallback(bool contact)
{
    // Without a configured toolbar the home screen's bar still leads to the in-app messages, the one
    // place the interface reaches them (with their unread count).
    if (!contact)
        co_return QList<MenuItem>{builtIn("inAppMessage")};
    const QList<MenuItem> checked =
        co_await allOf(defaultContactItems(), [](const MenuItem &item) { return checkMenuItemLink(item); });
    co_return shownFlat(checked, deadLinksOf(contact));
}

// A configured flat list, or none when the text is not a JSON list of maps.
QCoro::Task<std::optional<QList<MenuItem>>> parseFlat(QString json, DeadLinks dead)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        co_return std::nullopt;
    QList<MenuItem> items;
    for (const QJsonValue &element : document.array()) {
        if (!element.isObject())
            co_return std::nullopt;
        items.append(element.toObject().toVariantMap());
    }
    const QList<MenuItem> prepared = co_await allOf(items, [](const MenuItem &item) { return prepareMenuItem(item); });
    co_return shownFlat(prepared, dead);
}

QCoro::Task<QList<MenuItem>> loadFlat(std::optional<QString> json, bool contact)
{
    if (json) {
        if (auto parsed = co_await parseFlat(*json, deadLinksOf(contact)))
            co_return std::move(*parsed);
    }
    co_return co_await flatFallback(contact);
}

}  // namespace

const QList<MenuItem> &homeToolbarMenus() { return current().homeToolbarMenus; }
const MenuGroups &menuRegions() { return current().menuRegions; }
const MenuGroups &bottomNavMenus() { return current().bottomNavMenus; }
const MenuGroups &accountMenus() { return current().accountMenus; }
const MenuGroups &helpMenus() { return current().helpMenus; }
const QList<MenuItem> &contactMenus() { return current().contactMenus; }
void resetMenuLists()
{
    lists().reset();
    loadedSources().reset();
}

MenuGroups defaultMenuRegions()
{
    QList<MenuItem> commerce{builtIn("store")};
    // The coupon centre stays out of the menu while the store reviews the app.
    if (!RemoteConfig::instance().derived().reviewMode)
        commerce.append(builtIn("couponCenter"));
    return {builtInGroup({"account"}), commerce, builtInGroup({"share", "refer"}),
            builtInGroup({"contact", "topSites", "setting", "about"})};
}

MenuGroups defaultBottomNavMenus() { return {builtInGroup({"topSites", "store", "home", "helpMenu", "accountMenu"})}; }

MenuGroups defaultAccountMenus()
{
    const QVariantList loggedOut{QStringLiteral("logged-out")};
    auto targeted = [&loggedOut](const char *route, const char *key) {
        MenuItem item{{QStringLiteral("route"), QString::fromLatin1(route)}, {QString::fromLatin1(key), loggedOut}};
        return normalizeMenuItem(item);
    };
    MenuItem points{{QStringLiteral("route"), QStringLiteral("share")},
                    {QStringLiteral("title"), QStringLiteral("my_point")},
                    {QStringLiteral("icon"), QStringLiteral("0xe5f9")},
                    {QStringLiteral("exclude"), loggedOut}};
    const QList<MenuItem> first{targeted("accountManage", "exclude"), targeted("myPlans", "exclude"),
                                normalizeMenuItem(points),            targeted("unbind", "exclude"),
                                targeted("deleteAccount", "exclude"), targeted("login", "include"),
                                targeted("logout", "exclude")};
    QList<MenuItem> shown;
    for (const MenuItem &item : first)
        if (!isExcluded(item))
            shown.append(item);
    return {shown, builtInGroup({"setting", "share", "refer"}), builtInGroup({"couponCenter", "about"})};
}

MenuGroups defaultHelpMenus()
{
    return {builtInGroup({"notice", "faq", "repairNetwork"}), builtInGroup({"liveChat", "telegram", "telegramGroup"}),
            builtInGroup({"website", "backupDomain"}), builtInGroup({"featureRequest", "bugReport"}),
            builtInGroup({"toursReset"})};
}

QList<MenuItem> defaultContactItems()
{
    return builtInGroup({"notice", "toursReset", "repairNetwork", "faq", "liveChat", "telegram", "telegramGroup",
                         "website", "backupDomain", "featureRequest", "bugReport"});
}

QCoro::Task<QList<MenuItem>> parseMenuGroup(QJsonValue group)
{
    if (!group.isArray())
        co_return QList<MenuItem>();
    QList<MenuItem> items;
    for (const QJsonValue &element : group.toArray()) {
        if (!element.isObject())
            throw std::runtime_error("menu item is not a map");
        items.append(element.toObject().toVariantMap());
    }
    const QList<MenuItem> prepared = co_await allOf(items, [](const MenuItem &item) { return prepareMenuItem(item); });
    QList<MenuItem> kept;
    // Items whose link cannot be opened stay: the pages show them disabled.
    for (const MenuItem &item : prepared)
        if (!isExcluded(item))
            kept.append(item);
    co_return kept;
}

QCoro::Task<MenuGroups> parseMenuGroups(std::optional<QString> json, MenuGroups defaults)
{
    if (!json)
        co_return defaults;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        co_return defaults;
    QJsonArray groups = document.array();
    if (!groups.isEmpty() && !groups.first().isArray())
        groups = QJsonArray{groups};
    try {
        std::vector<QCoro::Task<QList<MenuItem>>> tasks;
        for (const QJsonValue &group : groups)
            tasks.push_back(parseMenuGroup(group));
        MenuGroups result;
        std::exception_ptr failure;
        for (auto &task : tasks) {
            try {
                QList<MenuItem> items = co_await std::move(task);
                if (!items.isEmpty())
                    result.append(std::move(items));
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (failure)
            co_return defaults;
        co_return result;
    } catch (...) {
        logCaught(QStringLiteral("Reading the menu groups"));
        co_return defaults;
    }
}

QCoro::Task<> loadHomeAppbarActionMenus(std::optional<QString> json)
{
    QList<MenuItem> items = co_await loadFlat(std::move(json), false);
    current().homeToolbarMenus = std::move(items);
    menuListsChanged().notifyListeners();
}

QCoro::Task<> loadContactMenus(std::optional<QString> json)
{
    QList<MenuItem> items = co_await loadFlat(std::move(json), true);
    current().contactMenus = std::move(items);
    menuListsChanged().notifyListeners();
}

QCoro::Task<> loadMenuRegions(std::optional<QString> json)
{
    MenuGroups groups = co_await parseMenuGroups(std::move(json), defaultMenuRegions());
    current().menuRegions = std::move(groups);
    menuListsChanged().notifyListeners();
}

QCoro::Task<> loadBottomNavbarMenus(std::optional<QString> json)
{
    MenuGroups groups = co_await parseMenuGroups(std::move(json), defaultBottomNavMenus());
    current().bottomNavMenus = std::move(groups);
    menuListsChanged().notifyListeners();
}

QCoro::Task<> loadAccountMenus(std::optional<QString> json)
{
    MenuGroups groups = co_await parseMenuGroups(std::move(json), defaultAccountMenus());
    current().accountMenus = std::move(groups);
    menuListsChanged().notifyListeners();
}

QCoro::Task<> loadHelpMenus(std::optional<QString> json)
{
    MenuGroups groups = co_await parseMenuGroups(std::move(json), defaultHelpMenus());
    current().helpMenus = std::move(groups);
    menuListsChanged().notifyListeners();
}

Listenable &menuListsChanged()
{
    static Listenable notifier;
    return notifier;
}

void loadMenusFromConfig()
{
    using Loader = QCoro::Task<> (*)(std::optional<QString>);
    static const std::pair<QString, Loader> kLoaders[] = {
        {QStringLiteral("home_appbar_action_menus"), &loadHomeAppbarActionMenus},
        {QStringLiteral("menu_regions"), &loadMenuRegions},
        {QStringLiteral("bottom_navbar_menus"), &loadBottomNavbarMenus},
        {QStringLiteral("account_menus"), &loadAccountMenus},
        {QStringLiteral("help_menus"), &loadHelpMenus},
        {QStringLiteral("contact_menus"), &loadContactMenus},
    };
    const RemoteConfig &config = RemoteConfig::instance();
    MenuSources sources{{}, currentMenuItemInputs()};
    for (const auto &[key, load] : kLoaders)
        sources.configured.append(config.value(key));
    // A start applies the stored configuration and then the fetched one, most often the same: the same
    // sources make the same lists, which are not made again.
    if (loadedSources() == sources)
        return;
    loadedSources() = sources;
    for (qsizetype index = 0; index < sources.configured.size(); ++index)
        detach(kLoaders[index].second(sources.configured.at(index)));
}

void loadMenusFromConfigLater()
{
    // On the next turn of the event loop: a change of user kind is announced while the account store is
    // still being made, and the targeting rules read that very store.
    static bool pending = false;
    if (pending)
        return;
    pending = true;
    QTimer::singleShot(0, [] {
        pending = false;
        loadMenusFromConfig();
    });
}

}  // namespace mirrow::app
