/*
 * Builds the side menu page and the help menu page out of the shared menu lists. Each constructor
 * lays out the fixed parts once, and `rebuild()` then fills the empty row layouts from the list in
 * force. A change of language, of the lists or of the signed-in user leads back to `rebuild()`,
 * which starts over instead of patching single rows. The small helpers at the top turn an item's
 * loosely typed map into the typed configuration of a row. The pages keep no copy of the items or
 * the metrics, only pointers to their widgets, so the layouts and the frame must exist before the
 * first `rebuild()`.
 */
#include "menu_pages.h"

#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "api/session/user_model.h"
#include "core/config/version_rules.h"
#include "core/i18n/locale_model.h"
#include "core/i18n/placeholders.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/router.h"
#include "core/router/store_providers.h"
#include "side_menu_row.h"
#include "text/plain_text.h"
#include "ui/menus/menu_item.h"
#include "ui/menus/menu_lists.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/page_background.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/menu_rows.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/scroll_hint_view.h"
#include "ui/shell/widgets/small_views.h"

namespace mirrow::app {
namespace {

// Sizes of the side menu's rows at font scale 1, in logical pixels.
constexpr double kIconSize = 24;
constexpr double kTitleSize = 20;
// The brand picture's box in the app bar.
constexpr int kBrandHeight = 30;     // px
constexpr int kBrandMaxWidth = 200;  // px
constexpr int kCloseIconSize = 24;   // px
// The gap between two help cards.
constexpr int kHelpGroupGap = 10;
// Pictures are drawn for high-density screens; lower ones scale them down.
constexpr qreal kPagePictureRatio = 2.0;

const QString kBrandTemplate = QStringLiteral("assets/images/alias/{{source}}/brand{{lang}}.png");

QString routeOf(const MenuItem &item) { return item.value(QStringLiteral("route")).toString(); }
// Only a `valid_route` that is present and false refuses the link. An item that was never checked
// has no such key and counts as openable, the same reading as `isInvalidLink` in menu_lists.cpp.
bool linkRefused(const MenuItem &item)
{
    return item.contains(QStringLiteral("valid_route")) && !item.value(QStringLiteral("valid_route")).toBool();
}
// Gives 0, which the rows take as "no icon", when the key is absent, null or holds something that
// does not convert to a number.
char32_t iconOf(const MenuItem &item, const char *key)
{
    const QVariant icon = item.value(QString::fromLatin1(key));
    return icon.isValid() && !icon.isNull() ? char32_t(icon.toUInt()) : 0;
}
// An item without a colour gives an invalid QColor, and SideMenuRow then paints with the skin's
// accent.
QColor colourOf(const MenuItem &item)
{
    if (!item.contains(QStringLiteral("color")))
        return {};
    // Read as 64 bits because an opaque ARGB value does not fit a signed 32-bit integer:
    // 4278190335 is 0xFF0000FF, opaque blue. The alpha byte counts, so 0x0000FF alone would be
    // fully transparent.
    return QColor::fromRgba(QRgb(item.value(QStringLiteral("color")).toLongLong()));
}

// The configurable measures of the menus. `scale` multiplies the default icon and title sizes; the
// gap and the padding are in pixels and are not scaled.
struct MenuMetrics {
    double scale = 1;
    int groupGap = 16;
    int padding = 6;
};

MenuMetrics readMenuMetrics()
{
    return {std::max(0.0, configNumber(QStringLiteral("menu_font_scale"), 1)),
            int(std::max(0.0, configNumber(QStringLiteral("menu_region_margin"), 16))),
            int(std::max(0.0, configNumber(QStringLiteral("menu_vertical_padding"), 6)))};
}

// Scaled sizes are cut to whole pixels: at scale 1.25 the icon is 30 and the title 25, at 1.3 the
// icon is 31 (31.2).
SideMenuRow *sideRow(const MenuItem &item, const QString &title, const MenuMetrics &metrics, QWidget *parent)
{
    SideMenuRowConfig config;
    config.title = title;
    config.icon = iconOf(item, "icon");
    config.iconSize = int(kIconSize * metrics.scale);
    // An item's own `font_size` is taken as it stands; the menu scale applies to the default size
    // only.
    config.titleSize = item.contains(QStringLiteral("font_size"))
                           ? int(item.value(QStringLiteral("font_size")).toDouble())
                           : int(kTitleSize * metrics.scale);
    config.colour = colourOf(item);
    config.verticalPadding = metrics.padding;
    return new SideMenuRow(std::move(config), parent);
}

QWidget *brandTitle()
{
    auto *brand = plainLabel();
    brand->setObjectName(QStringLiteral("menuBrand"));
    brand->setFixedHeight(kBrandHeight);
    // When the template resolves to no picture the fallback asset takes its place, so the title
    // always has a path to load.
    const QString path = resolveAssetNow(kBrandTemplate).value_or(QString::fromLatin1(kFallbackAsset));
    brand->setProperty("assetPath", path);
    brand->setPixmap(assets::pixmap(path, QSize(kBrandMaxWidth, kBrandHeight), kPagePictureRatio));
    return brand;
}

}  // namespace

QString menuTitleText(const QString &title)
{
    const LocaleModel &locale = LocaleModel::instance();
    // An entry translated to an empty text counts as missing. Placeholders are filled after this
    // choice, so a title written straight into the configuration gets them too.
    const QString own = locale.table().value(title);
    return fillPlaceholders(own.isEmpty() ? title : own);
}

MenuPage::MenuPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("menuPage"));
    const Skin &skin = Skin::current();

    auto *close = new IconButton(icons::kClose, kCloseIconSize, skin.accent());
    close->setObjectName(QStringLiteral("menuClose"));
    close->setAccessibleName(translate(QStringLiteral("popup_dismiss")));
    close->setToolTip(text::plainForRichSurface(close->accessibleName()));
    close->setCursor(Qt::PointingHandCursor);
    // The router is looked up at the click, not here, because the page does not stand in the view
    // tree yet. With nothing beneath the page to go back to, the click does nothing.
    connect(close, &QToolButton::clicked, this, [this] {
        if (Router *router = Router::of(this); router && router->canPop())
            router->pop();
    });

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("menuRows"));
    // `rebuild()` finds the parent for new rows through this layout's `parentWidget()`, so the
    // layout must stay installed on the `rows` widget.
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    column->addWidget(new ScrollHintView(rows, {}, body), 1);
    auto *divider = new QFrame(body);
    divider->setObjectName(QStringLiteral("menuDivider"));
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(cssColour(skin.textColour())));
    column->addWidget(divider);
    m_bottom = new QVBoxLayout;
    column->addLayout(m_bottom);

    m_frame = new PageFrame(
        {.body = body, .titleView = brandTitle(), .centreTitle = true, .leading = close, .background = plainPageBackground(skin)}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    connect(&LocaleModel::instance(), &Listenable::changed, this, &MenuPage::rebuild);
    // A reloaded list (after a change of user kind or configuration) shows at once; queued, so a row that
    // started the change is not deleted inside its own click.
    connect(&menuListsChanged(), &Listenable::changed, this, &MenuPage::rebuild, Qt::QueuedConnection);
    // The account store is reachable once the page stands in the view tree.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Without a store there is nothing to listen to, but the rebuild below still runs. It
            // replaces what the constructor built before the store could be reached.
            if (UserModel *user = readStore<UserModel>(this))
                connect(user, &Listenable::changed, this, &MenuPage::rebuild);
            rebuild();
        },
        Qt::QueuedConnection);
    // Fills the page at once so that it is not empty until the queued call runs. It has to come
    // after the frame is made, since the action row takes `m_frame->body()` as its parent.
    rebuild();
}

QString MenuPage::bottomAction() const
{
    // A store that cannot be reached counts as signed out, so the page offers "login" until the
    // account is known.
    const UserModel *user = readStore<UserModel>(this);
    return user && user->isSignedIn() ? QStringLiteral("logout") : QStringLiteral("login");
}

void MenuPage::rebuild()
{
    // The rows are all made anew, so no pointer to one may be kept across a rebuild.
    clearLayout(m_rows);
    const MenuMetrics metrics = readMenuMetrics();
    QWidget *rows = m_rows->parentWidget();
    bool added = false;
    for (const QList<MenuItem> &group : menuRegions()) {
        // The gap goes in front of a group, and only once some row stands above it. Groups of 2, 0
        // and 3 rows thus get a single gap, between the second and the third row.
        if (added && !group.isEmpty())
            m_rows->addSpacing(metrics.groupGap);
        for (const MenuItem &item : group) {
            SideMenuRow *row = sideRow(item, menuTitleText(item.value(QStringLiteral("title")).toString()), metrics, rows);
            row->setObjectName(QStringLiteral("menu_") + routeOf(item));
            if (linkRefused(item) || !routeOpensSomething(routeOf(item), rootNavigatorKey().currentContext())) {
                // A link this machine cannot open, or a contact entry with no link: the row stays, without an
                // action.
                row->setEnabled(false);
            } else {
                // Copied into the click handler, because `item` refers into a list that a loader
                // may replace while the row lives.
                const QString route = routeOf(item);
                connect(row, &QAbstractButton::clicked, this, [route] {
                    OpenRouteOptions go;
                    go.resetStack = true;
                    openRoute(route, rootNavigatorKey().currentContext(), go);
                });
            }
            m_rows->addWidget(row);
            added = true;
        }
    }
    // The stretch takes the height left over, which keeps a short menu at the top.
    m_rows->addStretch(1);

    // The action row lies in `m_bottom`, outside the layout cleared above, so it is removed here.
    // On the first run the pointer is null and the delete does nothing.
    delete m_actionRow;
    // Read once, so the row's title and the route its click opens always agree.
    const QString action = bottomAction();
    MenuItem actionItem{{QStringLiteral("route"), action}, {QStringLiteral("title"), action}};
    normalizeMenuItem(actionItem);
    // The action row always takes the theme's colour, whatever a configuration gives its route.
    actionItem.remove(QStringLiteral("color"));
    // Without its own size the title falls back to the scaled default in `sideRow`.
    actionItem.remove(QStringLiteral("font_size"));
    m_actionRow = sideRow(actionItem, translate(action), metrics, m_frame->body());
    m_actionRow->setObjectName(QStringLiteral("route_action"));
    connect(m_actionRow, &QAbstractButton::clicked, this, [this, action] {
        OpenRouteOptions replace;
        replace.replaceTop = true;
        openRoute(action, this, replace);
    });
    m_bottom->addWidget(m_actionRow);
}

HelpMenuPage::HelpMenuPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("helpMenuPage"));
    auto *cards = new QWidget;
    cards->setObjectName(QStringLiteral("helpCards"));
    m_cards = new QVBoxLayout(cards);
    m_cards->setContentsMargins(12, 8, 12, 12);
    m_cards->setSpacing(0);
    m_frame = new PageFrame({.body = new ScrollHintView(cards), .titleText = translate(QStringLiteral("help_title"))}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    connect(&LocaleModel::instance(), &Listenable::changed, this, &HelpMenuPage::rebuild);
    connect(&menuListsChanged(), &Listenable::changed, this, &HelpMenuPage::rebuild, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        this,
        [this] {
            // As in MenuPage, the account store is looked up only after the constructor has
            // returned, and the page is rebuilt whether or not it is found.
            if (UserModel *user = readStore<UserModel>(this))
                connect(user, &Listenable::changed, this, &HelpMenuPage::rebuild);
            rebuild();
        },
        Qt::QueuedConnection);
    rebuild();
}

void HelpMenuPage::rebuild()
{
    clearLayout(m_cards);
    const double scale = readMenuMetrics().scale;
    QWidget *cards = m_cards->parentWidget();
    bool added = false;
    int index = 0;
    for (const QList<MenuItem> &group : helpMenus()) {
        // An empty group is left out before the gap and the index are touched, so it makes neither
        // a blank card nor a double gap.
        if (group.isEmpty())
            continue;
        if (added)
            m_cards->addSpacing(kHelpGroupGap);
        QList<QWidget *> rows;
        for (const MenuItem &item : group) {
            MenuRowConfig config;
            config.title = menuTitleText(item.value(QStringLiteral("title")).toString());
            config.icon = iconOf(item, "icon");
            config.trailingIcon = iconOf(item, "trailing_icon");
            config.colour = colourOf(item);
            // Left unset otherwise, so that the default of MenuRowConfig stands. The menu scale is
            // passed along separately in both cases.
            if (item.contains(QStringLiteral("font_size")))
                config.fontSize = int(item.value(QStringLiteral("font_size")).toDouble());
            config.fontScale = scale;
            const QString route = routeOf(item);
            // An entry that can open nothing here (a contact without a link, say) is shown disabled.
            config.enabled = !linkRefused(item) && routeOpensSomething(route, rootNavigatorKey().currentContext());
            config.onTap = [route] { openRoute(route, rootNavigatorKey().currentContext()); };
            auto *row = new MenuRow(std::move(config));
            row->setObjectName(QStringLiteral("menu_") + route);
            rows.append(row);
        }
        auto *card = new MenuGroupCard(rows, cards);
        // The number counts cards shown, not configured groups: for groups of 3, 0 and 2 items the
        // names end in 0 and 1.
        card->setObjectName(QStringLiteral("helpGroup_%1").arg(index++));
        m_cards->addWidget(card);
        added = true;
    }
    m_cards->addStretch(1);
}

}  // namespace mirrow::app
