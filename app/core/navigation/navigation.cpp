#include "navigation.h"

#include "core/router/store_providers.h"

namespace mirrow::app {

Navigation::Navigation(const NavigationDependencies &dependencies, QObject *parent)
    : QObject(parent), m_dependencies(dependencies)
{
    setObjectName(QStringLiteral("navigation"));
}

const Navigation *Navigation::of(const QWidget *context) { return readStore<Navigation>(context); }

}  // namespace mirrow::app
