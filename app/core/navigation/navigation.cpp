#include "navigation.h"

namespace mirrow::app {
namespace {

// The latest living navigation of this thread. The living ones are chained from it, newest first: a test's
// own may live beside a root view's, and either may go first. A plain pointer, so a navigation that goes
// after the thread's own values have ended still finds it.
thread_local Navigation *newest = nullptr;

}  // namespace

Navigation::Navigation(const NavigationDependencies &dependencies) : m_dependencies(dependencies), m_older(newest)
{
    if (m_older)
        m_older->m_newer = this;
    newest = this;
}

Navigation::~Navigation()
{
    if (m_newer)
        m_newer->m_older = m_older;
    else
        newest = m_older;
    if (m_older)
        m_older->m_newer = m_newer;
}

Navigation *Navigation::running() { return newest; }

}  // namespace mirrow::app
