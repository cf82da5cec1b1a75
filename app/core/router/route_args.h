#pragma once

#include <QString>
#include <QVariantMap>

#include "route_state.h"

namespace mirrow::app {

// The logo template the about page resolves.
inline constexpr const char *kAboutLogoTemplate = "assets/images/alias/{{source}}/logo{{lang}}.png";

// The parameters a named page is built with, read from the navigation's extra when it is a map and from
// the location's query otherwise, each by its route's rule. Every parameter of the page is present; none
// is an invalid value. Parameters of the wrong kind become none, never a failure.
QVariantMap routePageParameters(const QString &name, const RouteState &state);

}  // namespace mirrow::app
