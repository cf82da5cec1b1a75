#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "async/async_result.h"
#include "route_state.h"

namespace mirrow::app {

class Navigator;

// One entry of a navigator's history: a page, or a popup (a dialog) shown above the pages.
class Route : public QObject {
    Q_OBJECT
public:
    enum class Kind { Page, Popup };

    Route(Kind kind, QString key, RouteState state, QObject *parent);

    Kind kind() const { return m_kind; }
    bool isPopup() const { return m_kind == Kind::Popup; }
    // The route's name (empty when unnamed); analytics report it.
    QString name() const { return m_state.name; }
    // Pages with the same key are the same page: a navigation that keeps the key keeps the widget.
    const QString &key() const { return m_key; }
    const RouteState &state() const { return m_state; }
    // A kept page learns the navigation that kept it.
    void setState(RouteState state) { m_state = std::move(state); }
    QWidget *widget() const { return m_widget; }
    void setWidget(QWidget *widget);
    // The navigator nested in this page (the shell's), if any.
    Navigator *nested() const { return m_nested; }
    void setNested(Navigator *nested) { m_nested = nested; }
    // Completes with the value the route was closed with (none when it was removed).
    AsyncResult<QVariant> &result() { return m_result; }
    // Makes `result` the one this route completes (a caller that asked before the route existed waits on it).
    void adoptResult(const AsyncResult<QVariant> &result) { m_result = result; }

    // The route whose page or popup holds `widget`; null outside every navigator.
    static Route *of(const QWidget *widget);

private:
    Kind m_kind;
    QString m_key;
    RouteState m_state;
    QPointer<QWidget> m_widget;
    QPointer<Navigator> m_nested;
    AsyncResult<QVariant> m_result;
};

// What a page that subscribed to a route observer is told about its own route.
class RouteAware {
public:
    virtual ~RouteAware() = default;
    virtual void didPush() {}
    // The route above this one was closed: this one is current again.
    virtual void didPopNext() {}
    // Another route was put above this one.
    virtual void didPushNext() {}
    virtual void didPop() {}
};

// Told about every change of the history of the navigator it is registered on. Subscribers learn what
// happens to their own route; routes of another kind than the observer's are ignored for them.
class RouteObserver {
public:
    enum class Filter { Pages, Popups, Any };

    explicit RouteObserver(Filter filter = Filter::Any) : m_filter(filter) {}
    virtual ~RouteObserver() = default;

    virtual void didPush(Route *route, Route *previous);
    virtual void didPop(Route *route, Route *previous);
    virtual void didReplace(Route *newRoute, Route *oldRoute);
    virtual void didRemove(Route *route, Route *previous);

    // Subscribes `aware` to what happens to `route`; it is told didPush at once.
    void subscribe(RouteAware *aware, Route *route);
    void unsubscribe(RouteAware *aware);

protected:
    bool accepts(const Route *route) const;

private:
    struct Subscription {
        QPointer<Route> route;
        RouteAware *aware;
    };
    QList<RouteAware *> subscribersOf(const Route *route) const;

    Filter m_filter;
    QList<Subscription> m_subscriptions;
};

}  // namespace mirrow::app
