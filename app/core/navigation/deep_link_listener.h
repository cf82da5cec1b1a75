#pragma once

#include <memory>

namespace mirrow::platform {
class DeepLinks;
}

namespace mirrow::app {

class Navigation;

// The root view's subscription to the app links the host hands over; cancelled when it is destroyed.
class DeepLinkListener {
public:
    DeepLinkListener(std::shared_ptr<platform::DeepLinks> links, int subscription, std::shared_ptr<bool> alive);
    ~DeepLinkListener();
    DeepLinkListener(const DeepLinkListener &) = delete;
    DeepLinkListener &operator=(const DeepLinkListener &) = delete;

private:
    std::shared_ptr<platform::DeepLinks> m_links;
    int m_subscription;
    std::shared_ptr<bool> m_alive;
};

// Subscribes to incoming app links and takes the platform's initial link as `initialAppLink`. Each link
// that arrives waits for `appInitialized`, then goes to `handleAppLink` through `navigation` while it lives.
// None when the platform has no deep links.
std::unique_ptr<DeepLinkListener> listenDeepLinks(const Navigation *navigation);

}  // namespace mirrow::app
