/*
 * Shows and withdraws product tours as the top page changes. Each change schedules one settle
 * pass, which compares the router's state with the overlay on show and the screens recorded by
 * wantTour. installTourPresence must run first, as it supplies the dependencies and the signal
 * connection.
 */
#include "tour_presence.h"

#include <QSet>
#include <QTimer>
#include <optional>
#include <utility>

#include "core/guarded_scope.h"
#include "core/router/app_navigation.h"
#include "core/router/router.h"
#include "product_tour.h"
#include "ui/navigator_root_view.h"

namespace mirrow::app {
namespace {

struct Presence {
    std::optional<TourDependencies> tours;
    QSet<QString> wanted;
    QMetaObject::Connection connection;
    bool settlePending = false;
};

Presence &presence()
{
    // Never deleted, so it stays valid for calls made during exit.
    static Presence *instance = new Presence;
    return *instance;
}

void settle()
{
    Presence &state = presence();
    // Cleared first, so a change caused by this pass can schedule another.
    state.settlePending = false;
    Router *router = appRootView().router();
    if (!router || !router->rootNavigator())
        return;
    const bool covered = !router->rootNavigator()->popups().isEmpty();
    const QString top = router->currentState().name;
    if (TourOverlay *overlay = shownTourOverlay(); overlay && !overlay->screen().isEmpty()
                                                   && (covered || overlay->screen() != top))
        overlay->withdraw();
    if (covered || top.isEmpty() || !state.wanted.contains(top))
        return;
    detach(showProductTour(*state.tours, top, rootNavigatorKey().currentContext()));
}

}  // namespace

void installTourPresence(TourDependencies tours)
{
    Presence &state = presence();
    // The struct holds references and cannot be assigned, hence emplace.
    state.tours.emplace(tours);
    QObject::disconnect(state.connection);
    // After the navigation in progress has built and shown its pages: the page on top is then the one the
    // user sees.
    state.connection = QObject::connect(&appTopChanged(), &Listenable::changed, &appTopChanged(), [] {
        // Three changes before the timer fires lead to one pass.
        if (std::exchange(presence().settlePending, true))
            return;
        QTimer::singleShot(0, &appTopChanged(), settle);
    });
}

// Takes effect at the next top change; nothing is shown from here.
void wantTour(const QString &screen)
{
    if (!screen.isEmpty())
        presence().wanted.insert(screen);
}

void resetTourPresence() { presence().wanted.clear(); }

}  // namespace mirrow::app
