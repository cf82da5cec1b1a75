#include "navigation.h"

#include <algorithm>
#include <vector>

namespace mirrow::app {
namespace {

// The living navigations of this thread, oldest first: a test's own may live beside a root view's, and
// either may go first.
std::vector<Navigation *> &living()
{
    thread_local std::vector<Navigation *> navigations;
    return navigations;
}

}  // namespace

Navigation::Navigation(const NavigationDependencies &dependencies) : m_dependencies(dependencies)
{
    living().push_back(this);
}

Navigation::~Navigation()
{
    std::vector<Navigation *> &navigations = living();
    navigations.erase(std::remove(navigations.begin(), navigations.end(), this), navigations.end());
}

Navigation *Navigation::running()
{
    const std::vector<Navigation *> &navigations = living();
    return navigations.empty() ? nullptr : navigations.back();
}

}  // namespace mirrow::app
