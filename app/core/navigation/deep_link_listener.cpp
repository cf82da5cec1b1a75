/*
 * Passes app links from the platform to handleAppLink. Each arriving link starts its own
 * coroutine, which waits for appInitialized before navigating. The listener and these coroutines
 * share one flag, cleared on destruction, so a link still waiting then is dropped.
 */
#include "deep_link_listener.h"

#include <QPointer>

#include "app_links.h"
#include "core/guarded_scope.h"
#include "core/logs/app_log.h"
#include "core/router/app_navigation.h"
#include "navigation.h"
#include "platform/deep_links.h"
#include "platform/platform_registry.h"

namespace mirrow::app {
namespace {

QCoro::Task<> handleWhenInitialized(QPointer<const Navigation> navigation, QUrl link, std::shared_ptr<bool> alive)
{
    // The listener may be destroyed during this wait, so the flag is read afterwards; a navigation
    // gone by then arrives as null, which handleAppLink ignores.
    co_await appInitialized();
    if (*alive)
        handleAppLink(navigation, link);
}

}  // namespace

DeepLinkListener::DeepLinkListener(std::shared_ptr<platform::DeepLinks> links, int subscription,
                                   std::shared_ptr<bool> alive)
    : m_links(std::move(links)), m_subscription(subscription), m_alive(std::move(alive))
{
}

DeepLinkListener::~DeepLinkListener()
{
    *m_alive = false;
    // Coroutines already waiting are not cancelled here; the flag alone stops them.
    m_links->unsubscribe(m_subscription);
}

std::unique_ptr<DeepLinkListener> listenDeepLinks(const Navigation *navigation)
{
    auto links = platform::registry().find<platform::DeepLinks>();
    if (!links)
        return nullptr;
    // Made before subscribing, because the callback needs it while no listener exists yet.
    auto alive = std::make_shared<bool>(true);
    const QPointer<const Navigation> through = navigation;
    const int subscription = links->subscribe([alive, through](const QUrl &link) {
        // Only where the link leads is logged: its query may carry anything.
        debugLog(QStringLiteral("App link received: ") + link.toString(QUrl::RemoveQuery | QUrl::RemoveFragment |
                                                                          QUrl::RemoveUserInfo));
        detach(handleWhenInitialized(through, link, alive));
    });
    if (const auto initial = links->initialLink())
        initialAppLink() = *initial;
    return std::make_unique<DeepLinkListener>(links, subscription, alive);
}

}  // namespace mirrow::app
