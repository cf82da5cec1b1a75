#pragma once

#include "ui/shell/shell_dependencies.h"
#include "ui/tour/tour_dependencies.h"

namespace mirrow::app {

// The tours of the UI context: this install, the root view's user, the locator's services and the image
// cache.
TourDependencies uiTourDependencies();

// A page's request for its tour, shown over the page on top of the root navigator.
class RootTourRequests final : public TourRequests {
public:
    explicit RootTourRequests(TourDependencies tours) : m_tours(tours) {}
    void showProductTour(const QString &page) override;

private:
    TourDependencies m_tours;
};

// The UI context's: the tours of uiTourDependencies().
TourRequests &uiTourRequests();

// Connects the product tours of `tours` to the screens: the home screen's requests and the tour that
// follows its page on and off the top (UI only). Their loading after every applied configuration is the
// configuration's (uiConfigDependents).
void installTourWiring(TourDependencies tours);

}  // namespace mirrow::app
