#include "preferences_registration.h"

#include "core/boot_stage.h"
#include "core/logs/app_log.h"
#include "core/logs/caught.h"
#include "core/service_locator.h"
#include "platform/platform_registry.h"
#include "preferences_store.h"

namespace mirrow::app {

QCoro::Task<std::shared_ptr<PreferencesStore>> createPreferencesStore()
{
    // One store per execution context, for as long as something (the locator) holds it.
    thread_local std::weak_ptr<PreferencesStore> current;
    if (auto existing = current.lock())
        co_return existing;

    std::shared_ptr<platform::Preferences> platformStore;
    try {
        platformStore = platform::require<platform::Preferences>();
        co_await platformStore->open();
    } catch (...) {
        // Without the platform's store the values live in the fallback map.
        logCaught(QStringLiteral("Opening the platform's preference store"));
        platformStore.reset();
    }
    if (auto existing = current.lock())
        co_return existing;

    auto store = std::make_shared<PreferencesStore>(platformStore);
    current = store;
    // Ready only once the first load is done: whatever depends on the store sees its values.
    co_await store->reloadPreferences(true);
    co_return store;
}

QCoro::Task<> registerPreferences()
{
    auto &locator = ServiceLocator::instance();
    if (locator.isRegistered<PreferencesStore>()) {
        BootStage::set(BootPoint::PreferencesAwaitedAgain);
        co_await locator.ready<PreferencesStore>();
        co_await logStep(BootPoint::PreferencesReadyAgain);
        BootStage::set(BootPoint::PreferencesReadyAgain);
        auto store = locator.get<PreferencesStore>();
        co_await store->reloadPreferences();
        co_await logStep(BootPoint::PreferencesReloaded);
        BootStage::set(BootPoint::PreferencesReloaded);
        co_return;
    }
    locator.registerSingletonAsync<PreferencesStore>(&createPreferencesStore);
    BootStage::set(BootPoint::PreferencesRegistered);
}

}  // namespace mirrow::app
