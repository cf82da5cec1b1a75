#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/listenable.h"
#include "menu_item.h"

namespace mirrow::app {

// The six configurable menus. Each is replaced as a whole by its loader and never edited in place; until
// its loader first finishes, a list holds its built-in default (built on first read).
struct MenuLists {
    QList<MenuItem> homeToolbarMenus;
    MenuGroups menuRegions;
    MenuGroups bottomNavMenus;
    MenuGroups accountMenus;
    MenuGroups helpMenus;
    QList<MenuItem> contactMenus;
};

const QList<MenuItem> &homeToolbarMenus();
const MenuGroups &menuRegions();
const MenuGroups &bottomNavMenus();
const MenuGroups &accountMenus();
const MenuGroups &helpMenus();
const QList<MenuItem> &contactMenus();
// Back to the built-in defaults, built again on the next read (tests, a change of identity).
void resetMenuLists();
// Notifies after a loader replaced one of the lists: a page that shows a menu builds it again.
Listenable &menuListsChanged();

// The built-in defaults as they stand now (the user kind and the review mode decide parts of them).
MenuGroups defaultMenuRegions();
MenuGroups defaultBottomNavMenus();
MenuGroups defaultAccountMenus();
MenuGroups defaultHelpMenus();
QList<MenuItem> defaultContactItems();

// A grouped list from the configuration's JSON text; none or anything unreadable gives `defaults`.
QCoro::Task<MenuGroups> parseMenuGroups(std::optional<QString> json, MenuGroups defaults);
// One group: every element prepared, excluded ones dropped; a value that is not a list is empty.
QCoro::Task<QList<MenuItem>> parseMenuGroup(QJsonValue group);

QCoro::Task<> loadHomeAppbarActionMenus(std::optional<QString> json);
QCoro::Task<> loadMenuRegions(std::optional<QString> json);
QCoro::Task<> loadBottomNavbarMenus(std::optional<QString> json);
QCoro::Task<> loadAccountMenus(std::optional<QString> json);
QCoro::Task<> loadHelpMenus(std::optional<QString> json);
QCoro::Task<> loadContactMenus(std::optional<QString> json);

// Starts the six loaders with the configuration in force; not waited for. Nothing starts when the lists
// were last loaded here from the same configured menus and item inputs (`currentMenuItemInputs`).
void loadMenusFromConfig();
// The same on the next turn of the event loop, once however often it is asked before then.
void loadMenusFromConfigLater();

}  // namespace mirrow::app
