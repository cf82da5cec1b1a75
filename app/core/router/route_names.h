#pragma once

#include <QString>
#include <QStringList>

namespace mirrow::app {

inline constexpr const char *kInitRoute = "init";
inline constexpr const char *kHomeRoute = "home";

// The named pages below home, in the order of the route table; each one's location is "/" and its name.
const QStringList &pageRouteNames();
bool isPageRouteName(const QString &name);

}  // namespace mirrow::app
