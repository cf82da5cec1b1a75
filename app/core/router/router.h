#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>

#include "async/async_result.h"
#include "navigator.h"
#include "route_def.h"

namespace mirrow::app {

class RouteExtraCodec;

struct RouterConfig {
    QList<RouteDef> routes;
    // Run for every navigation before the routes' own redirects.
    RedirectFn redirect;
    // The page for a location that matches no route, a page that fails to build, or a redirect loop.
    PageBuilder errorBuilder;
    NavigatorKey *navigatorKey = nullptr;
    QList<RouteObserver *> observers;
    // Redirects a single navigation may go through before it counts as a loop.
    int redirectLimit = 5;
    QString initialLocation = QStringLiteral("/");
    // Turns extras into plain data for the route information; none keeps them as they are.
    const RouteExtraCodec *extraCodec = nullptr;
};

// The current location with its extra in plain form, as it would be handed to the system.
struct RouteInformation {
    QString location;
    QVariant state;
};

struct PopupOptions {
    QString name;
    bool barrierDismissible = false;
};

// Maps locations and route names to pages on the window's page stack. Navigations requested while one is
// being applied (a page that navigates while it is built) run right after it, in order.
class Router : public QObject {
    Q_OBJECT
public:
    explicit Router(RouterConfig config, QObject *parent = nullptr);
    ~Router() override;

    // The root navigator, created once, showing the initial location.
    QWidget *createView(QWidget *parent);
    Navigator *rootNavigator() const { return m_root; }
    // The router whose navigators hold `context`; null when the context is not part of one.
    static Router *of(const QWidget *context);

    // The page stack becomes the pages that match the location.
    void go(const QString &location, const QVariant &extra = {});
    void goNamed(const QString &name, const QVariant &extra = {}, const QVariantMap &pathParameters = {},
                 const QVariantMap &queryParameters = {});
    // Puts the location's page on top of the stack; completes with what the page is closed with.
    AsyncResult<QVariant> push(const QString &location, const QVariant &extra = {});
    AsyncResult<QVariant> pushNamed(const QString &name, const QVariant &extra = {},
                                    const QVariantMap &pathParameters = {}, const QVariantMap &queryParameters = {});
    // Puts the location's page in place of the top page.
    void replace(const QString &location, const QVariant &extra = {});
    void replaceNamed(const QString &name, const QVariant &extra = {}, const QVariantMap &pathParameters = {},
                      const QVariantMap &queryParameters = {});
    bool canPop() const;
    // Closes the top popup, else the top page of the innermost navigator that has more than one.
    void pop(const QVariant &result = {});

    // The location of a named route ("/" followed by the name for a child page); empty when unknown.
    QString namedLocation(const QString &name, const QVariantMap &pathParameters = {},
                          const QVariantMap &queryParameters = {}) const;
    // The pattern of the current page's route ("/" for home, "/store" for the store page).
    QString currentFullPath() const;
    RouteState currentState() const;
    QWidget *currentPage() const;
    RouteInformation routeInformation() const;
    void restoreRouteInformation(const RouteInformation &information);

    // Shows `content` above the pages on the root navigator; completes with what it is closed with.
    AsyncResult<QVariant> showPopup(QWidget *content, const PopupOptions &options = {});
    // Closes the popup that holds `widget`.
    void closePopup(const QWidget *widget, const QVariant &result = {});

signals:
    void navigated();
    // The page on top changed, or a popup opened or closed over it: what the user sees now settled.
    void topChanged();

private:
    struct Resolved {
        RouteState state;
        QList<RouteMatch> matches;
        bool failed = false;
    };

    Resolved resolve(const QString &location, const QVariant &extra) const;
    Resolved resolveOnce(const QString &location, const QVariant &extra) const;
    PageSpec pageSpec(const RouteMatch &match, RouteState state, const QString &key);
    PageSpec shellSpec(const RouteMatch &match, RouteState state, const QString &key);
    PageSpec errorSpec(RouteState state, const QString &key);
    void applyGo(const QString &location, const QVariant &extra);
    void applyPush(const QString &location, const QVariant &extra, const AsyncResult<QVariant> &result, bool replace);
    Route *currentRoute() const;
    void run(std::function<void()> step);

    RouterConfig m_config;
    QPointer<Navigator> m_root;
    bool m_busy = false;
    QList<std::function<void()>> m_queue;
    quint64 m_pushes = 0;
};

}  // namespace mirrow::app
