#pragma once

#include <QString>
#include <QVariant>

#include "async/async_result.h"
#include "dialog_presenter.h"
#include "open_route.h"

namespace mirrow::app {

class Navigation;
class Router;

// What the parts below the screens need of the screen that is up: whether there is one, its session, a
// dialog over it, a route on it, the way home and its navigation. The UI layer implements it over its root
// navigator; the composition root hands it to the parts that take it, and tests pass their own. A part that
// holds one never reads the navigator itself.
class RootView {
public:
    virtual ~RootView() = default;

    // Whether a screen is up: the root view is built and not yet gone.
    virtual bool isUp() const = 0;
    // Whether the screen's user model holds a signed-in session; false while no screen is up.
    virtual bool isSignedIn() const = 0;
    // Shows the dialog over the screen; completes with none at once when no screen is up.
    virtual AsyncResult<QVariant> showDialog(const DialogRequest &request) = 0;
    // Opens a page, an action or a link by its route text, as openRoute does from a page of the screen;
    // nothing while no screen is up.
    virtual void openRoute(const QString &route, const OpenRouteOptions &options = {}) = 0;
    // Home, with every dialog and page above it closed; nothing while no screen is up.
    virtual void goHome() = 0;
    // The screen's router, for the app links that go to a location; none while no screen is up.
    virtual Router *router() const = 0;
    // The navigation of the screen's view tree, for links opened without a page; none while no screen is up.
    virtual const Navigation *navigation() const = 0;
};

// The root view of an execution context that has no screen (a background job): never up, shows nothing
// and answers every dialog with none.
RootView &noRootView();

}  // namespace mirrow::app
