/*
 * Carries out the root view's requests on whatever navigator the key holds at that moment. The
 * context is looked up afresh in each call and not stored, so one object keeps working when the
 * navigator is replaced.
 */
#include "navigator_root_view.h"

#include "api/session/user_model.h"
#include "core/navigation/navigation.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/route_names.h"
#include "core/router/router.h"
#include "core/router/store_providers.h"
#include "ui/shell/tree_navigation.h"

namespace mirrow::app {
namespace {

// Closes every popup of the navigator and pops its pages back to the first one.
void popToFirst(Navigator *navigator)
{
    if (!navigator)
        return;
    // Popups close from the last one back. When one refuses, the loop must end, as it would
    // otherwise try the same popup forever.
    while (!navigator->popups().isEmpty())
        if (!navigator->closePopup(navigator->popups().last()))
            break;
    // Pops until the navigator reports that nothing more was popped.
    while (navigator->popPage()) {
    }
}

}  // namespace

bool NavigatorRootView::isUp() const { return m_key.currentContext() != nullptr; }

bool NavigatorRootView::isSignedIn() const
{
    const UserModel *users = readStore<UserModel>(m_key.currentContext());
    return users && users->isSignedIn();
}

AsyncResult<QVariant> NavigatorRootView::showDialog(const DialogRequest &request)
{
    QWidget *page = m_key.currentContext();
    if (const Navigation *navigation = navigationOf(page))
        return navigation->dependencies().dialogs.show(page, request);
    // Without a navigation, the result is resolved at once with an empty value, so a caller
    // waiting for an answer is not left hanging.
    AsyncResult<QVariant> none;
    none.resolve(QVariant());
    return none;
}

void NavigatorRootView::openRoute(const QString &route, const OpenRouteOptions &options)
{
    app::openRoute(route, m_key.currentContext(), options);
}

void NavigatorRootView::goHome()
{
    QWidget *root = m_key.currentContext();
    Router *router = root ? Router::of(root) : nullptr;
    if (router) {
        // When home is already the current location, only what is stacked above it is removed;
        // from elsewhere, the home route is opened.
        if (router->currentFullPath() == router->namedLocation(QString::fromLatin1(kHomeRoute)))
            popToFirst(Navigator::of(router->currentPage()));
        else
            app::openRoute(QString::fromLatin1(kHomeRoute), root);
    }
    // Runs with or without a router and clears the root navigator's own popups and pages.
    popToFirst(m_key.currentState());
}

Router *NavigatorRootView::router() const
{
    QWidget *root = m_key.currentContext();
    return root ? Router::of(root) : nullptr;
}

const Navigation *NavigatorRootView::navigation() const { return navigationOf(m_key.currentContext()); }

RootView &appRootView()
{
    // Created at the first call and shared by all later ones.
    static NavigatorRootView root(rootNavigatorKey());
    return root;
}

}  // namespace mirrow::app
