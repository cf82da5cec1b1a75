#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

class UserModel;

// One entry of a configurable menu: the JSON object the configuration carries (or a built-in one), with
// the keys "route", "icon", "trailing_icon", "asset", "title", "color", "font_size", "exclude",
// "include", "min_version", "max_version", "external", "valid_route" and the computed "is_excluded".
// Icons are code points of the Material icon font (an integer), or null.
using MenuItem = QVariantMap;
// A grouped menu: pages draw a gap between groups.
using MenuGroups = QList<QList<MenuItem>>;

// Lower-cased with every character outside a-z removed: "Logged-Out" → "loggedout".
QString lettersOnlyLowercase(const QString &text);

// The default title key of a route name.
QString menuTitleKeyFor(const QString &route);
// The icon of a known name, else the text read as an integer code point (decimal or "0x" hexadecimal);
// null for anything else.
QVariant menuIconFor(const QString &text);

// Whether one targeting tag applies to this install or user. `user` null: the root view's account store.
bool menuTagMatches(const QVariant &tag, const UserModel *user = nullptr);

// Normalises the item in place (route, icons, title, link routes, colour, font size, targeting) and returns it.
MenuItem &normalizeMenuItem(MenuItem &item, const UserModel *user = nullptr);
// Sets "valid_route" for external links and items without an icon; a link item that can be opened and has
// no icon gets the link icon.
QCoro::Task<MenuItem> checkMenuItemLink(MenuItem item);
QCoro::Task<MenuItem> prepareMenuItem(MenuItem item, const UserModel *user = nullptr);

// What items are normalised against besides their own keys: the configured links, the review switch and the
// official web domain, the install's identity (its targeting tags and the titles' placeholders), the root
// view's user kind, the skin's icons and the refer title's key. Under equal inputs an item comes out the same.
struct MenuItemInputs {
    QList<std::optional<QString>> links;
    bool reviewMode = false;
    QString officialWebDomain;
    QStringList identity;
    std::optional<QString> userKind;
    bool productSkin = false;
    QString referTitleKey;

    bool operator==(const MenuItemInputs &) const = default;
};
MenuItemInputs currentMenuItemInputs();

// The icon a link item without its own gets.
constexpr int kLinkIcon = 0xF85A;

}  // namespace mirrow::app
