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
        co_return co_await ContentPlacements::refreshPlacements(timeout, std::move(requested));
    };
    dependents.clearPlacementAdFailures = [] { ContentPlacements::clearAdUnitFailures(); };
    sessionHooks().rotateAllPlacements = [] { ContentPlacements::rotateAllPlacements(); };
}

}  // namespace mirrow::app
