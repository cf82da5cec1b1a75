/*
 * Keeps page widgets in a stack and popups in a separate list above them. A page change follows
 * one order: the list is updated, the new top is shown, the observers are told, and departing
 * routes are disposed of last, so observers still get a route that has its widget. Popup layers
 * are children of the navigator, not of the stack, and so are sized by hand. Keyboard handling
 * depends on the popup list: while it is not empty, Esc does not go back and Tab stays in the top
 * layer.
 */
#include "navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "router.h"

namespace mirrow::app {
namespace {

// The shade laid over the pages while a popup is up; a click on it closes a dismissible popup.
class PopupLayer final : public QWidget {
public:
    PopupLayer(QWidget *content, bool dismissible, std::function<void()> dismiss, QWidget *parent)
        : QWidget(parent), m_content(content), m_dismissible(dismissible), m_dismiss(std::move(dismiss))
    {
        setObjectName(QStringLiteral("popupLayer"));
        setAttribute(Qt::WA_StyledBackground, false);
        // Lets the layer itself hold the keyboard, so Esc works even when the content has no
        // control that takes focus.
        setFocusPolicy(Qt::StrongFocus);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        // The layout makes the content a child of the layer, so deleting the layer deletes the
        // content too.
        layout->addWidget(content, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 110));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // A press that the content leaves unhandled travels up to this layer, so the position has
        // to decide: only one outside the content's rectangle dismisses.
        if (m_dismissible && m_content && !m_content->geometry().contains(event->position().toPoint()))
            m_dismiss();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // When the popup may not be dismissed, Esc is passed on and reaches the navigator, which
        // finds a popup in its list and does not go back.
        if (m_dismissible && event->key() == Qt::Key_Escape)
            m_dismiss();
        else
            QWidget::keyPressEvent(event);
    }

private:
    QPointer<QWidget> m_content;
    bool m_dismissible;
    std::function<void()> m_dismiss;
};

// A control Tab may stop at: shown, enabled and taking focus from the keyboard itself.
bool takesTabFocus(const QWidget *widget)
{
    // The mask tests a single bit: StrongFocus contains it, ClickFocus does not. A widget with a
    // focus proxy is passed over because its focus would land on another widget.
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
}

// A scroll view that took the keyboard would be the first stop of Tab and show no mark there: the
// keyboard goes to the controls inside it, and the view scrolls to the one that has it.
void keepScrollViewsOffTheTabChain(QWidget *page)
{
    // Runs once when the page is made, so scroll views added to it later keep their own policy.
    for (QScrollArea *area : page->findChildren<QScrollArea *>())
        if (area->focusPolicy() != Qt::NoFocus)
            area->setFocusPolicy(Qt::NoFocus);
    // findChildren returns descendants only, so a page that is itself a scroll view needs this
    // extra step.
    if (auto *area = qobject_cast<QScrollArea *>(page))
        area->setFocusPolicy(Qt::NoFocus);
}

}  // namespace

QWidget *NavigatorKey::currentContext() const { return m_navigator; }

Navigator::Navigator(Router *router, NavigatorKey *key, QList<RouteObserver *> observers, QWidget *parent)
    : QWidget(parent), m_router(router), m_key(key), m_observers(std::move(observers)), m_stack(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("navigator"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    if (m_key)
        m_key->m_navigator = this;
}

Navigator::~Navigator()
{
    // Whoever waits for a route of this navigator learns that it is gone.
    for (Route *route : m_popups + m_pages)
        route->result().resolve(QVariant());
    // A newer navigator may have taken over the key by now; clearing it then would cut off the
    // live one.
    if (m_key && m_key->m_navigator == this)
        m_key->m_navigator = nullptr;
}

Router *Navigator::router() const { return m_router; }

// The search starts at the context itself, so a navigator is its own nearest one. To find an outer
// navigator, start from its parent, as backFromEscape does.
Navigator *Navigator::of(const QWidget *context)
{
    for (QWidget *w = const_cast<QWidget *>(context); w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<Navigator *>(w))
            return navigator;
    return nullptr;
}

Route *Navigator::createPage(const PageSpec &spec)
{
    // The navigator is the route's parent, so routes still on the stack are deleted along with it.
    auto *route = new Route(Route::Kind::Page, spec.key, spec.state, this);
    if (spec.result)
        route->adoptResult(*spec.result);
    // The page is not marked with its route until setWidget below, so Route::of(page) cannot find
    // it during the build; the builder has to use its argument.
    QWidget *page = spec.build(route);
    // A null page becomes an empty widget, so the stack has a widget to show for the route.
    if (!page)
        page = new QWidget;
    keepScrollViewsOffTheTabChain(page);
    route->setWidget(page);
    m_stack->addWidget(page);
    return route;
}

void Navigator::showTop()
{
    if (Route *top = topPage(); top && top->widget())
        m_stack->setCurrentWidget(top->widget());
}

// Popups lie above all pages. With pages A, B and popups P, Q, the route below Q is P, below P it
// is B, below B it is A, and below A there is none.
Route *Navigator::below(Route *route) const
{
    if (route && route->isPopup()) {
        const qsizetype index = m_popups.indexOf(route);
        return index > 0 ? m_popups.at(index - 1) : topPage();
    }
    const qsizetype index = m_pages.indexOf(route);
    return index > 0 ? m_pages.at(index - 1) : nullptr;
}

// The route must already be out of m_pages. Deletion is deferred because the call may come from a
// handler of the very page being closed.
void Navigator::dispose(Route *route, const QVariant &result)
{
    if (QWidget *widget = route->widget()) {
        m_stack->removeWidget(widget);
        widget->hide();
        // Off the tree at once, so code that still holds the page sees it unmounted.
        widget->setParent(nullptr);
        widget->deleteLater();
    }
    route->result().resolve(result);
    route->deleteLater();
}

// Keeps the longest run of matching pages from the bottom and rebuilds the rest. With keys a, b, c
// on the stack and a, x, c wanted, only a is kept: the mismatch at b ends the run, so c is built
// anew although its place and key agree.
void Navigator::setPages(const QList<PageSpec> &specs)
{
    auto keeps = [&](qsizetype i) {
        const Route *route = m_pages.at(i);
        const PageSpec &spec = specs.at(i);
        if (route->key() != spec.key)
            return false;
        // True only for a page that is on top both before and after. Going from a, b to a keeps a
        // even with another extra, since a was covered; it just receives the new state.
        const bool staysOnTop = i == m_pages.size() - 1 && i == specs.size() - 1;
        // An extra that cannot be compared counts as another one: the page then gets it for sure.
        return !(staysOnTop && spec.readsExtra && route->state().extra != spec.state.extra);
    };
    qsizetype kept = 0;
    while (kept < specs.size() && kept < m_pages.size() && keeps(kept))
        ++kept;
    for (qsizetype i = 0; i < kept; ++i)
        m_pages.at(i)->setState(specs.at(i).state);
    // Read before the tail is taken off. When something is removed, this is the first entry of
    // `removed`, which runs from the top down.
    Route *oldTop = topPage();

    QList<Route *> removed;
    while (m_pages.size() > kept)
        removed.append(m_pages.takeLast());
    QList<Route *> added;
    for (qsizetype i = kept; i < specs.size(); ++i) {
        Route *route = createPage(specs.at(i));
        m_pages.append(route);
        added.append(route);
    }
    showTop();

    if (added.isEmpty() && !removed.isEmpty()) {
        // Back to a page that was already there: for its observers that page is uncovered, as by a pop.
        for (qsizetype i = removed.size() - 1; i >= 1; --i)
            for (RouteObserver *observer : m_observers)
                observer->didRemove(removed.at(i), topPage());
        // Going back from a, b, c to a reports didRemove for b and then one didPop for c, so
        // subscribers of a hear a single didPopNext.
        for (RouteObserver *observer : m_observers)
            observer->didPop(oldTop, topPage());
    } else {
        // With nothing kept the index is -1, for which QList::value returns the null default.
        for (Route *route : removed)
            for (RouteObserver *observer : m_observers)
                observer->didRemove(route, m_pages.value(kept - 1, nullptr));
        // Reported from the bottom up, each with its neighbour beneath: x and y added over a give
        // didPush(x, a), then didPush(y, x).
        for (Route *route : added)
            for (RouteObserver *observer : m_observers)
                observer->didPush(route, below(route));
    }
    // The new top is already current, so taking the old widgets out does not make the stack show a
    // neighbour in between.
    for (Route *route : removed)
        dispose(route, QVariant());
}

// No keys are compared here, so the same key may stand on the stack twice.
Route *Navigator::pushPage(const PageSpec &spec)
{
    Route *route = createPage(spec);
    m_pages.append(route);
    showTop();
    for (RouteObserver *observer : m_observers)
        observer->didPush(route, below(route));
    return route;
}

Route *Navigator::replaceTopPage(const PageSpec &spec)
{
    Route *old = m_pages.isEmpty() ? nullptr : m_pages.takeLast();
    Route *route = createPage(spec);
    m_pages.append(route);
    showTop();
    // On an empty stack `old` is null and the observers still hear didReplace, not didPush.
    for (RouteObserver *observer : m_observers)
        observer->didReplace(route, old);
    if (old)
        dispose(old, QVariant());
    return route;
}

bool Navigator::popPage(const QVariant &result)
{
    if (m_pages.size() < 2)
        return false;
    Route *route = m_pages.takeLast();
    showTop();
    for (RouteObserver *observer : m_observers)
        observer->didPop(route, topPage());
    dispose(route, result);
    return true;
}

Route *Navigator::showPopup(QWidget *content, const QString &name, bool barrierDismissible)
{
    RouteState state;
    state.name = name;
    auto *route = new Route(Route::Kind::Popup, QStringLiteral("popup"), state, this);
    // The layer's callback may run after the popup was closed. Once the route is deleted the guard
    // is null; before that, closePopup finds the route no longer listed.
    QPointer<Route> guard(route);
    auto *layer = new PopupLayer(content, barrierDismissible, [this, guard] {
        if (guard)
            closePopup(guard, QVariant());
    }, this);
    route->setWidget(layer);
    // No layout manages the layer, so it gets its size here and again in resizeEvent.
    layer->setGeometry(rect());
    layer->show();
    layer->raise();
    // Takes the keyboard away from the covered page, so Esc and Tab work on the popup at once.
    layer->setFocus();
    // Must be read before the append, or the popup would be its own predecessor.
    Route *previous = m_popups.isEmpty() ? topPage() : m_popups.last();
    m_popups.append(route);
    for (RouteObserver *observer : m_observers)
        observer->didPush(route, previous);
    emit popupsChanged();
    return route;
}

bool Navigator::closePopup(Route *popup, const QVariant &result)
{
    // Closing a popup a second time ends here, with no observer told twice.
    const qsizetype index = m_popups.indexOf(popup);
    if (index < 0)
        return false;
    // Needs the popup still in the list: once removed, its index would be -1 and below() would
    // name the top page even with another popup beneath.
    Route *previous = below(popup);
    m_popups.removeAt(index);
    if (QWidget *layer = popup->widget()) {
        layer->hide();
        layer->setParent(nullptr);
        // Deferred because dismissing runs inside the layer's own mouse or key handler.
        layer->deleteLater();
    }
    for (RouteObserver *observer : m_observers)
        observer->didPop(popup, previous);
    popup->result().resolve(result);
    popup->deleteLater();
    emit popupsChanged();
    return true;
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (Route *popup : m_popups)
        if (QWidget *layer = popup->widget())
            layer->setGeometry(rect());
}

bool Navigator::backFromEscape()
{
    const bool rootNavigator = !parentWidget() || !Navigator::of(parentWidget());
    // Returning false lets the key travel on, from a nested navigator up to the outer one.
    if (!rootNavigator || !m_router || !m_popups.isEmpty())
        return false;
    if (m_router->canPop())
        m_router->pop();
    // Esc counts as taken even when there is nothing to go back to.
    return true;
}

bool Navigator::focusNextPrevChild(bool next)
{
    // The shade covers the pages and every popup beneath the top one: a control there that took the keyboard
    // (the splash's host button, a covered dialog's button) would act unseen, so Tab never goes there.
    QWidget *layer = m_popups.isEmpty() ? nullptr : m_popups.last()->widget();
    if (!layer || !layer->isVisible())
        return QWidget::focusNextPrevChild(next);
    QWidget *from = QApplication::focusWidget();
    if (!from || !layer->isAncestorOf(from))
        from = layer;
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    // The focus chain is a ring through the whole window, so the walk ends on meeting `from`
    // again. With two buttons in the popup, Tab on the second wraps to the first.
    for (QWidget *candidate = from;;) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == from)
            break;
        if (layer->isAncestorOf(candidate) && takesTabFocus(candidate)) {
            candidate->setFocus(reason);
            return true;
        }
    }
    // Reached when no other control qualifies: with a single focused button the layer takes the
    // keyboard, and the next Tab returns to the button.
    layer->setFocus(reason);
    return true;
}

void Navigator::keyPressEvent(QKeyEvent *event)
{
    // Esc with a modifier such as Shift is left alone.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && backFromEscape()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace mirrow::app
