#pragma once

#include <QString>

#include "tour_dependencies.h"

namespace mirrow::app {

// Keeps a tour to the page it belongs to. A screen that once asked for its tour asks again each time its
// page comes on top with nothing laid over it (so a page that asks while it is being built, before its
// route is on top, gets its tour once it shows, and a reset brings the tour back when the page shows
// again); a tour whose page goes under another page or under a popup is taken away unseen and comes back
// when its page shows again. The tours it shows are those of `tours`.
void installTourPresence(TourDependencies tours);
// Records that `screen` wants its tour whenever its page shows.
void wantTour(const QString &screen);
// Forgets every screen that asked (tests).
void resetTourPresence();

}  // namespace mirrow::app
