#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "route.h"

class QStackedWidget;

namespace mirrow::app {

class Navigator;
class Router;

// Names one navigator for code that has no page at hand: its navigator, and that navigator as the context
// for opening routes and dialogs (null until the navigator exists and after it is gone).
class NavigatorKey {
public:
    Navigator *currentState() const { return m_navigator; }
    QWidget *currentContext() const;

private:
    friend class Navigator;
    QPointer<Navigator> m_navigator;
};

// How a navigator makes one page: its key, what it shows, and how to build its widget for its route.
struct PageSpec {
    // A page already on the stack at the same place with the same key is kept; any other is built anew.
    QString key;
    RouteState state;
    // The page reads the navigation's extra: shown again as the top page with another extra, it is built anew.
    bool readsExtra = false;
    std::function<QWidget *(Route *route)> build;
    // Completed when the page is closed, when a caller waits for it.
    std::optional<AsyncResult<QVariant>> result;
};

// A stack of pages inside the window, the top one visible, with popups laid over them. Every change is
// reported to the navigator's observers.
class Navigator : public QWidget {
    Q_OBJECT
public:
    Navigator(Router *router, NavigatorKey *key, QList<RouteObserver *> observers, QWidget *parent = nullptr);
    ~Navigator() override;

    Router *router() const;
    const QList<Route *> &pages() const { return m_pages; }
    const QList<Route *> &popups() const { return m_popups; }
    Route *topPage() const { return m_pages.isEmpty() ? nullptr : m_pages.last(); }

    // Makes the stack the pages of `specs`; pages whose keys already stand at the same place are kept and
    // take the new state.
    void setPages(const QList<PageSpec> &specs);
    Route *pushPage(const PageSpec &spec);
    Route *replaceTopPage(const PageSpec &spec);
    // Closes the top page with `result`; false when it is the only page.
    bool popPage(const QVariant &result = {});

    Route *showPopup(QWidget *content, const QString &name, bool barrierDismissible);
    bool closePopup(Route *popup, const QVariant &result = {});

    // Goes back from the top page as the back control does, unless a popup is up (it answers Esc itself)
    // or this is a navigator nested in another; whether Esc was taken.
    bool backFromEscape();

    // The nearest navigator that holds `context`; null outside every navigator.
    static Navigator *of(const QWidget *context);

signals:
    // A popup was laid over the pages or taken away.
    void popupsChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Esc goes back from a page as the back control does, on the window's own navigator; a popup takes it
    // first, and one that may not be dismissed keeps the page where it is.
    void keyPressEvent(QKeyEvent *event) override;
    // While a popup is up, Tab and Backtab go round the controls of the top popup only.
    bool focusNextPrevChild(bool next) override;

private:
    Route *createPage(const PageSpec &spec);
    void showTop();
    void dispose(Route *route, const QVariant &result);
    Route *below(Route *route) const;

    QPointer<Router> m_router;
    NavigatorKey *m_key;
    QList<RouteObserver *> m_observers;
    QStackedWidget *m_stack;
    QList<Route *> m_pages;
    QList<Route *> m_popups;
};

}  // namespace mirrow::app
