#pragma once

#include "ui/home/home_dependencies.h"
#include "ui/shell/shell_dependencies.h"
#include "ui/tour/tour_dependencies.h"

namespace mirrow::app {

class UserModel;

// The tours of the UI context: this install, the root view's user, the locator's services and the image
// cache.
TourDependencies uiTourDependencies();

// A page's request for its tour: a page's shown over the page on top of the root navigator, the home
// screen's over the page it gives.
class RootTourRequests final : public TourRequests, public HomeTours {
public:
    explicit RootTourRequests(TourDependencies tours) : m_tours(tours) {}
    void showProductTour(const QString &page) override;
    void showProductTour(QWidget *context, const QString &page) override;

private:
    TourDependencies m_tours;
};

// The user the UI's tours are shown to: the root view's, attached by connectSessionStores once it exists.
void attachTourViewer(UserModel *users);

// The UI context's: the tours of uiTourDependencies().
RootTourRequests &uiTourRequests();

// Connects the product tours of `tours` to the screens: the tour that follows its page on and off the top
// (UI only). The pages' requests are the root view's (uiShellDependencies, uiHomeDependencies); their loading
// after every applied configuration is the configuration's (uiConfigDependents).
void installTourWiring(TourDependencies tours);

}  // namespace mirrow::app
