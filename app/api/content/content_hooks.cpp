#include "content_hooks.h"

#include "api/session/session_hooks.h"
#include "content_placements.h"
#include "core/config/config_dependents.h"

namespace mirrow::app {

void installContentHooks()
{
    ConfigDependents &dependents = configDependents();
    dependents.refreshPlacements = [](QString language, OptionalTimeout timeout) -> QCoro::Task<bool> {
        std::optional<QString> requested = std::move(language);
        QCoro::Task<bool> refreshing = ContentPlacements::refreshPlacements(timeout, std::move(requested));
        const bool changed = co_await std::move(refreshing);
        co_return changed;
    };
    dependents.clearPlacementAdFailures = [] { ContentPlacements::clearAdUnitFailures(); };
    sessionHooks().rotateAllPlacements = [] { ContentPlacements::rotateAllPlacements(); };
}

}  // namespace mirrow::app
