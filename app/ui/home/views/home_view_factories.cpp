/*
 * Keeps one shared set of view factories and runs a factory only when one is installed.
 */
#include "home_view_factories.h"

namespace mirrow::app {

HomeViewFactories &homeViewFactories()
{
    static HomeViewFactories factories;
    return factories;
}

QWidget *makeHomeView(const HomeViewFactories::Make &factory, QWidget *parent)
{
    return factory ? factory(parent) : nullptr;
}

}  // namespace mirrow::app
