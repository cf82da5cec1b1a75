/*
 * Stacks a nested navigator above a bottom tab bar and keeps the bar's selected tab in step with
 * the router's location. A language change, a navigation or an account change leads to
 * rebuildBar(), which flattens the configured menu groups, matches the location against their
 * routes and hands both results to the bar. The bar then throws its buttons away and builds new
 * ones. A tab press opens its route with the stack reset, and the new selection comes back through
 * the location rather than from the press itself.
 */
#include "navigation_shell.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"
#include "core/navigation/open_route.h"
#include "core/router/router.h"
#include "core/router/store_providers.h"
#include "ui/menus/menu_lists.h"

namespace mirrow::app {
namespace {

// An entry without a "route" value gives an empty string, which setEntries() uses to drop it.
QString routeOf(const MenuItem &item) { return item.value(QStringLiteral("route")).toString(); }

}  // namespace

// Returns the index of the first route that matches, so the order of the list decides between
// candidates. With routes home, plans and share, "/plans/detail" gives 1. A location that belongs
// to no tab returns the previous index, so opening such a page leaves the selection where it was.
int tabIndexForLocation(const QStringList &routes, const QString &location, int previous)
{
    for (int i = 0; i < routes.size(); ++i) {
        const QString &route = routes.at(i);
        if (route == QLatin1String("home")) {
            if (location == QLatin1String("/") || location == QLatin1String("/home"))
                return i;
            // "home" stands for the two exact locations above, so it must not reach the prefix
            // test below.
            continue;
        }
        const QString path = QLatin1Char('/') + route;
        // The slash is part of the prefix so that "/plansx" does not count as a page under
        // "plans".
        if (location == path || location.startsWith(path + QLatin1Char('/')))
            return i;
    }
    return previous;
}

BottomNavBar::BottomNavBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bottomNavBar"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void BottomNavBar::setEntries(const QList<MenuItem> &entries, int index)
{
    // takeAt() hands over the layout item but does not delete the widget it holds, so both are
    // deleted here, the widget first while the item can still name it.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_entries.clear();
    for (const MenuItem &entry : entries)
        if (!routeOf(entry).isEmpty())
            m_entries.append(entry);
    // A bar with fewer than two tabs offers no choice, so it is hidden and its height is fixed at
    // zero.
    if (m_entries.size() < 2) {
        m_selected = 0;
        setVisible(false);
        setFixedHeight(0);
        return;
    }
    // setFixedHeight(0) set both the minimum and the maximum; both have to be undone or a bar that
    // gets its tabs back would stay flat.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    setVisible(true);
    // The list may have shrunk since the index was worked out: index 5 with three entries selects
    // 2.
    m_selected = std::clamp(index, 0, int(m_entries.size()) - 1);
    for (int i = 0; i < m_entries.size(); ++i) {
        const MenuItem &entry = m_entries.at(i);
        auto *button = new QToolButton(this);
        const QString route = routeOf(entry);
        button->setObjectName(QStringLiteral("navTab_") + route);
        button->setText(translate(entry.value(QStringLiteral("title")).toString()));
        button->setProperty("iconCodePoint", entry.value(QStringLiteral("icon")));
        button->setProperty("asset", entry.value(QStringLiteral("asset")));
        button->setCheckable(true);
        button->setChecked(i == m_selected);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        connect(button, &QToolButton::clicked, this, [this, route, i] {
            OpenRouteOptions go;
            go.resetStack = true;
            openRoute(route, this, go);
            // The selection follows the location; keep the pressed one checked meanwhile.
            if (auto *pressed = qobject_cast<QToolButton *>(m_layout->itemAt(i)->widget()))
                pressed->setChecked(i == m_selected);
        });
        m_layout->addWidget(button);
    }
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
    // The language model is a singleton, so unlike the router and the store it can be connected
    // right away.
    connect(&LocaleModel::instance(), &Listenable::changed, this, &NavigationShell::rebuildBar);
    // The router and the account store are reachable once the shell stands in the view tree.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (Router *router = Router::of(this))
                connect(router, &Router::navigated, this, &NavigationShell::rebuildBar);
            if (UserModel *user = readStore<UserModel>(this))
                connect(user, &Listenable::changed, this, &NavigationShell::rebuildBar);
            rebuildBar();
        },
        Qt::QueuedConnection);
    // Runs before the queued step above and gives the bar its first content; that step rebuilds it
    // once the router can be asked.
    rebuildBar();
}

void NavigationShell::rebuildBar()
{
    // The product skin has no bar: its side menu takes that role.
    if (menuEnvironment().productSkin && menuEnvironment().productSkin()) {
        // An empty list takes the branch that hides the bar. m_tabIndex is left as it was.
        m_bar->setEntries({}, 0);
        return;
    }
    QList<MenuItem> entries;
    for (const QList<MenuItem> &group : bottomNavMenus())
        entries.append(group);
    QStringList routes;
    for (const MenuItem &entry : entries)
        routes.append(routeOf(entry));
    const Router *router = Router::of(this);
    // Without a router the last index stands.
    if (router)
        m_tabIndex = tabIndexForLocation(routes, router->currentState().location, m_tabIndex);
    m_bar->setEntries(entries, m_tabIndex);
}

}  // namespace mirrow::app
