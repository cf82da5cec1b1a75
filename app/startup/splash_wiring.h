#pragma once

#include <QPointer>

#include "startup/splash/splash_dependencies.h"
#include "startup/splash/splash_road.h"

namespace mirrow::app {

class AccessModel;
class NodesStore;

// The node lists and accesses of the view tree the pages show, attached once its stores exist; before that
// there is nothing to refresh.
class UiSplashRefreshes final : public SplashRefreshes {
public:
    void refreshNodes(bool planActive, std::optional<std::chrono::milliseconds> timeout) override;
    QCoro::Task<> refreshAccesses(QString token, std::optional<std::chrono::milliseconds> timeout) override;

    void attach(NodesStore *nodes, AccessModel *accesses);

private:
    QPointer<NodesStore> m_nodes;
    QPointer<AccessModel> m_accesses;
};

// The UI context's one.
UiSplashRefreshes &uiSplashRefreshes();

// The splash road and host reacquisition of the UI context: the kit's loading overlay and skins, the root
// view's stores, the context's tunnel controller, the region ads and the local notifications.
SplashDependencies uiSplashDependencies();

// The UI context's splash road, over uiSplashDependencies().
SplashRoad &uiSplashRoad();

}  // namespace mirrow::app
