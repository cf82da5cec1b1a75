#include "preferences_registration.h"

#include "core/boot_stage.h"
#include "core/bootstrap/bootstrap.h"
#include "core/service_locator.h"
#include "preferences_store.h"

namespace mirrow::app {

QCoro::Task<> registerPreferences()
{
    auto &locator = ServiceLocator::instance();
    if (locator.isRegistered<PreferencesStore>()) {
        BootStage::set(4.0);
        co_await locator.ready<PreferencesStore>();
        co_await logStep(QStringLiteral("Ir:S"));
        BootStage::set(5.0);
        co_await locator.get<PreferencesStore>()->reloadPreferences();
        co_await logStep(QStringLiteral("Irc:S"));
        BootStage::set(6.0);
        co_return;
    }
    locator.registerSingletonAsync<PreferencesStore>([]() -> QCoro::Task<std::shared_ptr<PreferencesStore>> {
        auto store = std::make_shared<PreferencesStore>();
        co_await store->reloadPreferences();
        co_return store;
    });
    BootStage::set(3.0);
}

}  // namespace mirrow::app
