#pragma once

#include "core/router/app_routes.h"
#include "ui/content/region_ad_requests.h"
#include "ui/home/home_dependencies.h"
#include "ui/plans/plans_dependencies.h"
#include "vpn/update/update_check.h"

namespace mirrow::app {

class SplashStarter;

// What the pages take from the parts around the screens; the composition root builds it.
struct PageDependencies {
    HomeDependencies home;
    // The plans lists of the plans and the account page.
    PlansDependencies plans;
    // Where the sign-in, sign-up and points pages ask for their region's ad.
    RegionAdRequests &regionAds;
    // The top-sites page's header views.
    HeaderWebViews &webViews;
    // The splash road the loading page of "/init" starts once its first frame is drawn.
    SplashStarter &splash;
    // The configuration the pages bring up to date as they open and after a sign-in or sign-up.
    ConfigRefresh &config;
    // The about page's update check.
    UpdateDependencies update;
};

struct RootDependencies;

// Every page of the app by route name, from the factories the UI folders export; the pages that need them
// get their parts of what the root view was given.
AppPages appPages(const RootDependencies &dependencies);

// What the pages share beyond the router: the records they pass between them as route extras.
void installPageServices();

}  // namespace mirrow::app
