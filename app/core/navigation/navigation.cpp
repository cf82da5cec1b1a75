/*
 * Copies the dependency struct, whose references must outlive the navigation built from them.
 */
#include "navigation.h"

namespace mirrow::app {

Navigation::Navigation(const NavigationDependencies &dependencies, QObject *parent)
    : QObject(parent), m_dependencies(dependencies)
{
    setObjectName(QStringLiteral("navigation"));
}

}  // namespace mirrow::app
