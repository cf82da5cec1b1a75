/*
 * Builds the main menu and the help menu from lists of menu items, each turned into a flat button
 * that opens its route. Both pages refill their layout from scratch in rebuild, which runs at
 * construction and on each change of language; the main menu also follows the user, since its
 * bottom row switches between login and logout. Sizes come from the configuration at every
 * rebuild, so nothing in the rows needs updating in place.
 */
#include "menu_pages.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "api/session/user_model.h"
#include "core/config/version_rules.h"
#include "core/i18n/locale_model.h"
#include "core/i18n/placeholders.h"
#include "core/navigation/open_route.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/router.h"
#include "core/router/store_providers.h"
#include "ui/menus/menu_item.h"
#include "ui/menus/menu_lists.h"

namespace mirrow::app {
namespace {

// Sizes of the rows at font scale 1, in logical pixels.
constexpr double kIconSize = 24;
constexpr double kTitleSize = 20;
// The gap between two help cards.
constexpr int kHelpGroupGap = 10;

QString routeOf(const MenuItem &item) { return item.value(QStringLiteral("route")).toString(); }
// Only an item that carries "valid_route" with a false value is refused; an item without the key
// is allowed.
bool linkRefused(const MenuItem &item)
{
    return item.contains(QStringLiteral("valid_route")) && !item.value(QStringLiteral("valid_route")).toBool();
}

// Empties a layout for refilling. takeAt hands the item over, and a widget item does not own its
// widget, so both are deleted.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        // For a nested layout the item is the layout itself, so this frees it after its contents;
        // for a spacer it is the only thing to free.
        delete item;
    }
}

// One compact row: the title with the item's size; the icon's code point is kept for the skin to draw.
QPushButton *menuRow(const MenuItem &item, double scale, QWidget *parent)
{
    auto *row = new QPushButton(menuTitleText(item.value(QStringLiteral("title")).toString()), parent);
    row->setObjectName(QStringLiteral("menu_") + routeOf(item));
    row->setFlat(true);
    row->setProperty("iconCodePoint", item.value(QStringLiteral("icon")));
    row->setProperty("trailingIconCodePoint", item.value(QStringLiteral("trailing_icon")));
    row->setProperty("iconSize", kIconSize * scale);
    if (item.contains(QStringLiteral("color")))
        row->setProperty("itemColor", item.value(QStringLiteral("color")));
    // An item's own "font_size" is used as it stands, without the scale. Otherwise the title size
    // is scaled: 20 at a scale of 1.5 gives 30 pixels.
    QFont font = row->font();
    font.setPixelSize(int(item.contains(QStringLiteral("font_size")) ? item.value(QStringLiteral("font_size")).toDouble()
                                                                     : kTitleSize * scale));
    row->setFont(font);
    return row;
}

}  // namespace

// Looks only in the table of the current language. A title with no entry there, or an empty one,
// is shown as it is, so plain text works as well as a key. Placeholders are filled in either case.
QString menuTitleText(const QString &title)
{
    const LocaleModel &locale = LocaleModel::instance();
    const QString own = locale.tables().value(locale.language()).value(title);
    return fillPlaceholders(own.isEmpty() ? title : own);
}

// Fills the rows twice: at once, so the page is not empty, and again from the event loop, when the
// page has been put into the view tree and the user's store can be found.
MenuPage::MenuPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("menuPage"));
    auto *layout = new QVBoxLayout(this);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("menuClose"));
    close->setText(translate(QStringLiteral("popup_dismiss")));
    connect(close, &QToolButton::clicked, this, [this] {
        // Closes only when there is a page to go back to.
        if (Router *router = Router::of(this); router && router->canPop())
            router->pop();
    });
    layout->addWidget(close, 0, Qt::AlignLeft);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("menuRows"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    m_rows = new QVBoxLayout(body);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("menuDivider"));
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    connect(&LocaleModel::instance(), &Listenable::changed, this, &MenuPage::rebuild);
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Without a user store the page still works and follows only the language.
            if (UserModel *user = readStore<UserModel>(this))
                connect(user, &Listenable::changed, this, &MenuPage::rebuild);
            rebuild();
        },
        Qt::QueuedConnection);
    rebuild();
}

// A missing user store counts as signed out and gives "login".
QString MenuPage::bottomAction() const
{
    const UserModel *user = readStore<UserModel>(this);
    return user && user->isSignedIn() ? QStringLiteral("logout") : QStringLiteral("login");
}

// Replaces all rows and the bottom action. The rows sit in the scrolled layout and the action in
// the page's own layout, so each is cleared separately.
void MenuPage::rebuild()
{
    clearLayout(m_rows);
    // Negative values from the configuration are raised to 0, here and for the two spacings below.
    const double scale = std::max(0.0, configNumber(QStringLiteral("menu_font_scale"), 1));
    const int gap = int(std::max(0.0, configNumber(QStringLiteral("menu_region_margin"), 16)));
    const int padding = int(std::max(0.0, configNumber(QStringLiteral("menu_vertical_padding"), 6)));
    bool added = false;
    for (const QList<MenuItem> &group : menuRegions()) {
        // The gap goes in only before a group with rows and after an earlier row. Groups of 2, 0
        // and 3 items therefore get one gap, not two.
        if (added && !group.isEmpty())
            m_rows->addSpacing(gap);
        for (const MenuItem &item : group) {
            QPushButton *row = menuRow(item, scale, this);
            row->setContentsMargins(0, padding, 0, padding);
            // A refused item keeps its row but gets no click handler; the help page disables such
            // rows instead.
            if (!linkRefused(item)) {
                const QString route = routeOf(item);
                connect(row, &QPushButton::clicked, this, [route] {
                    OpenRouteOptions go;
                    // Opening an entry of the main menu clears the stack, so the menu does not
                    // stay beneath the new page.
                    go.resetStack = true;
                    openRoute(route, rootNavigatorKey().currentContext(), go);
                });
            }
            m_rows->addWidget(row);
            added = true;
        }
    }
    // Takes up the spare height so the rows stay at the top; clearLayout removes it again on the
    // next rebuild.
    m_rows->addStretch(1);

    // The old action row is outside m_rows, so clearLayout does not reach it; without this each
    // rebuild would add one more row at the bottom.
    delete m_actionRow;
    const QString action = bottomAction();
    MenuItem actionItem{{QStringLiteral("route"), action}, {QStringLiteral("title"), action}};
    normalizeMenuItem(actionItem);
    auto *row = menuRow(actionItem, scale, this);
    // Replaces the name built from the route, so the row can be found under one name whether it
    // says login or logout.
    row->setObjectName(QStringLiteral("route_action"));
    row->setText(translate(action));
    // The action is fixed at the time of the rebuild; a change of the user rebuilds the row with
    // the other one. It takes the place of the top page instead of resetting the stack.
    connect(row, &QPushButton::clicked, this, [this, action] {
        OpenRouteOptions replace;
        replace.replaceTop = true;
        openRoute(action, this, replace);
    });
    m_actionRow = row;
    layout()->addWidget(row);
}

// Needs no user store, so it can fill its cards directly, without a second queued pass.
HelpMenuPage::HelpMenuPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("helpMenuPage"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(translate(QStringLiteral("help_title")), this);
    title->setObjectName(QStringLiteral("helpTitle"));
    layout->addWidget(title);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    m_cards = new QVBoxLayout(body);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    connect(&LocaleModel::instance(), &Listenable::changed, this, &HelpMenuPage::rebuild);
    rebuild();
}

// Makes one framed card per group that has items. The rows are children of their card, so clearing
// the layout deletes them along with it.
void HelpMenuPage::rebuild()
{
    clearLayout(m_cards);
    const double scale = std::max(0.0, configNumber(QStringLiteral("menu_font_scale"), 1));
    bool added = false;
    int index = 0;
    for (const QList<MenuItem> &group : helpMenus()) {
        if (group.isEmpty())
            continue;
        if (added)
            m_cards->addSpacing(kHelpGroupGap);
        auto *card = new QFrame(this);
        // The index moves only for cards that are made: groups of 3, 0 and 2 items give
        // "helpGroup_0" and "helpGroup_1".
        card->setObjectName(QStringLiteral("helpGroup_%1").arg(index++));
        card->setFrameShape(QFrame::StyledPanel);
        auto *rows = new QVBoxLayout(card);
        for (const MenuItem &item : group) {
            QPushButton *row = menuRow(item, scale, card);
            // A disabled button emits no click, so the handler below can be connected for every
            // row.
            row->setEnabled(!linkRefused(item));
            const QString route = routeOf(item);
            // The stack is kept here, unlike in the main menu, so going back returns to the help
            // page.
            connect(row, &QPushButton::clicked, this,
                    [route] { openRoute(route, rootNavigatorKey().currentContext()); });
            rows->addWidget(row);
        }
        m_cards->addWidget(card);
        added = true;
    }
    m_cards->addStretch(1);
}

}  // namespace mirrow::app
