/*
 * Gives the router a single-shot timer that it owns and that each navigation restarts; without
 * glibc the timeout does nothing.
 */
#include "memory_release.h"

#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/router/router.h"

namespace mirrow::app {

void releaseFreedMemoryAfterNavigation(Router *router)
{
    if (!router)
        return;
    auto *rest = new QTimer(router);
    rest->setSingleShot(true);
    rest->setInterval(kReleaseDelayMs);
    QObject::connect(rest, &QTimer::timeout, router, [] {
#if defined(__GLIBC__)
        ::malloc_trim(0);
#endif
    });
    // Starting a running timer restarts it: navigations at 0 and 1500 ms give one release, at 3500
    // ms.
    QObject::connect(router, &Router::navigated, rest, qOverload<>(&QTimer::start));
}

}  // namespace mirrow::app
