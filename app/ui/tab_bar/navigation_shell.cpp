#include "navigation_shell.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"
#include "core/router/router.h"
#include "core/router/store_providers.h"
#include "ui/menus/menu_lists.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/icon_engine.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::app {
namespace {

constexpr int kTabIconSize = 25;  // px: pictures are this high, fitted inside
constexpr int kLabelPixels = 12;
constexpr int kShadowHeight = 6;  // px the shadow reaches up over the page
constexpr int kTabBarHeight = 62;    // px, the shadow included
// Material grey 600: the tabs that are not selected.
const QColor kUnselected = QColor::fromRgba(0xFF757575);
// Pictures are drawn for high-density screens; lower ones scale them down.
constexpr qreal kTabPictureRatio = 2.0;

QString entryRoute(const MenuItem &item) { return item.value(QStringLiteral("route")).toString(); }

QIcon tabIcon(const MenuItem &entry, const QColor &colour)
{
    const QString asset = entry.value(QStringLiteral("asset")).toString();
    if (!asset.isEmpty()) {
        const QString path = cachedAssetPath(asset);
        return pictureIcon(assets::pixmap(path, QSize(kTabIconSize, kTabIconSize), kTabPictureRatio));
    }
    const QVariant icon = entry.value(QStringLiteral("icon"));
    if (!icon.isValid() || icon.isNull())
        return {};
    return glyphIcon(char32_t(icon.toUInt()), colour);
}

}  // namespace

int tabIndexForLocation(const QStringList &routes, const QString &location, int previous)
{
    for (int i = 0; i < routes.size(); ++i) {
        const QString &route = routes.at(i);
        if (route == QLatin1String("home")) {
            if (location == QLatin1String("/") || location == QLatin1String("/home"))
                return i;
            continue;
        }
        const QString path = QLatin1Char('/') + route;
        if (location == path || location.startsWith(path + QLatin1Char('/')))
            return i;
    }
    return previous;
}

BottomNavBar::BottomNavBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bottomNavBar"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, kShadowHeight, 0, 0);
    m_layout->setSpacing(0);
}

void BottomNavBar::setEntries(const QList<MenuItem> &entries, int index)
{
    QList<MenuItem> shown;
    for (const MenuItem &entry : entries)
        if (!entryRoute(entry).isEmpty())
            shown.append(entry);
    const int selectedIndex = shown.size() < 2 ? 0 : std::clamp(index, 0, int(shown.size()) - 1);
    // Every navigation and every change of the account asks again; tabs that would look the same are kept,
    // since each new one is styled and laid out anew.
    const Skin &skin = Skin::current();
    QStringList look{QString::number(selectedIndex), skin.themeName(), skin.accent().name(QColor::HexArgb)};
    for (const MenuItem &entry : shown)
        look << entryRoute(entry) << translate(entry.value(QStringLiteral("title")).toString())
             << entry.value(QStringLiteral("icon")).toString() << entry.value(QStringLiteral("asset")).toString();
    if (m_built && look == m_look)
        return;
    m_built = true;
    m_look = look;
    clearLayout(m_layout);
    m_entries = shown;
    m_selected = selectedIndex;
    if (m_entries.size() < 2) {
        setVisible(false);
        setFixedHeight(0);
        return;
    }
    setFixedHeight(kTabBarHeight);
    setVisible(true);
    const QColor accent = skin.accent();
    for (int i = 0; i < m_entries.size(); ++i) {
        const MenuItem &entry = m_entries.at(i);
        const bool selected = i == m_selected;
        const QColor colour = selected ? accent : kUnselected;
        auto *button = new QToolButton(this);
        const QString route = entryRoute(entry);
        button->setObjectName(QStringLiteral("navTab_") + route);
        button->setText(translate(entry.value(QStringLiteral("title")).toString()));
        button->setIcon(tabIcon(entry, colour));
        button->setIconSize(QSize(kTabIconSize, kTabIconSize));
        button->setProperty("iconCodePoint", entry.value(QStringLiteral("icon")));
        button->setProperty("asset", entry.value(QStringLiteral("asset")));
        button->setCheckable(true);
        button->setChecked(selected);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(textFont(kLabelPixels, selected));
        button->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; }")
                                  .arg(cssColour(colour)));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(button, &QToolButton::clicked, this, [this, route, i] {
            OpenRouteOptions go;
            go.resetStack = true;
            openRoute(route, this, go);
            // The selection follows the location; keep the pressed one as it was meanwhile.
            if (auto *pressed = qobject_cast<QToolButton *>(m_layout->itemAt(i)->widget()))
                pressed->setChecked(i == m_selected);
        });
        m_layout->addWidget(button);
    }
}

void BottomNavBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The soft shadow the bar casts upwards over the page, then the bar itself on the card colour.
    QLinearGradient shadow(0, kShadowHeight, 0, 0);
    shadow.setColorAt(0, QColor(0, 0, 0, 40));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(QRect(0, 0, width(), kShadowHeight), shadow);
    painter.fillRect(QRect(0, kShadowHeight, width(), height() - kShadowHeight), Skin::current().values().card);
}

NavigationShell::NavigationShell(QWidget *nestedNavigator, QWidget *parent) : QWidget(parent), m_child(nestedNavigator)
{
    setObjectName(QStringLiteral("navigationShell"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_child) {
        m_child->setParent(this);
        layout->addWidget(m_child, 1);
    }
    m_bar = new BottomNavBar(this);
    layout->addWidget(m_bar);
    connect(&LocaleModel::instance(), &Listenable::changed, this, &NavigationShell::rebuildBar);
    // The router and the account store are reachable once the shell stands in the view tree: on the turn
    // after it was built, or when it is shown if that comes first.
    QMetaObject::invokeMethod(this, &NavigationShell::attachToTree, Qt::QueuedConnection);
    rebuildBar();
}

void NavigationShell::showEvent(QShowEvent *event)
{
    attachToTree();
    QWidget::showEvent(event);
}

void NavigationShell::attachToTree()
{
    if (m_attached)
        return;
    m_attached = true;
    if (Router *router = Router::of(this))
        connect(router, &Router::navigated, this, &NavigationShell::rebuildBar);
    if (UserModel *user = readStore<UserModel>(this))
        connect(user, &Listenable::changed, this, &NavigationShell::rebuildBar);
    rebuildBar();
}

void NavigationShell::rebuildBar()
{
    // A skin without a bottom navigation has its side menu in that role; the skin is read at every build,
    // so a skin made anew at run time takes effect at the next one.
    if (!Skin::current().values().showsBottomNavigation) {
        m_bar->setEntries({}, 0);
        return;
    }
    QList<MenuItem> entries;
    for (const QList<MenuItem> &group : bottomNavMenus())
        entries.append(group);
    QStringList routes;
    for (const MenuItem &entry : entries)
        routes.append(entryRoute(entry));
    if (const Router *router = Router::of(this))
        m_tabIndex = tabIndexForLocation(routes, router->currentState().location, m_tabIndex);
    m_bar->setEntries(entries, m_tabIndex);
}

}  // namespace mirrow::app
