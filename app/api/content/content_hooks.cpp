#include "content_hooks.h"

#include "content_placements.h"
#include "core/config/config_dependents.h"
#include "core/navigation/root_view.h"

namespace mirrow::app {
namespace {

RootView *&shownOn()
{
    static RootView *root = &noRootView();
    return root;
}

}  // namespace

RootView &contentRootView() { return *shownOn(); }

void setContentRootView(RootView &root) { shownOn() = &root; }

void installContentHooks(RootView &root)
{
    setContentRootView(root);
    ConfigDependents &dependents = configDependents();
    dependents.refreshPlacements = [](QString language, OptionalTimeout timeout) -> QCoro::Task<bool> {
        std::optional<QString> requested = std::move(language);
        QCoro::Task<bool> refreshing = ContentPlacements::refreshPlacements(timeout, std::move(requested));
        const bool changed = co_await std::move(refreshing);
        co_return changed;
    };
    dependents.clearPlacementAdFailures = [] { ContentPlacements::clearAdUnitFailures(); };
}

}  // namespace mirrow::app
