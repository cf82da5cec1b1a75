#pragma once

#include "core/navigation/root_view.h"

namespace mirrow::app {

class NavigatorKey;

// The screen that is up, as the navigator of a key holds it: up while the navigator exists. Dialogs and
// routes open from that navigator, and its stores tell the session. Its dialogs and its navigation are those
// lent to the navigator's view tree: no dialog shows in a tree lent no navigation.
class NavigatorRootView final : public RootView {
public:
    explicit NavigatorRootView(NavigatorKey &key) : m_key(key) {}

    bool isUp() const override;
    bool isSignedIn() const override;
    AsyncResult<QVariant> showDialog(const DialogRequest &request) override;
    void openRoute(const QString &route, const OpenRouteOptions &options = {}) override;
    void goHome() override;
    Router *router() const override;
    const Navigation *navigation() const override;

private:
    NavigatorKey &m_key;
};

// The app's root view: the root navigator's screen. Lives as long as the process.
RootView &appRootView();

}  // namespace mirrow::app
