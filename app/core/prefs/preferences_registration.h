#pragma once

#include <memory>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

class PreferencesStore;

// The locator's factory: the context's one store, over the platform's preferences when the platform can
// give them (else over the fallback map). Completes after the store's first load.
QCoro::Task<std::shared_ptr<PreferencesStore>> createPreferencesStore();

// Registers the preferences store with the locator, or on a second run in this context waits for it
// and reloads it.
QCoro::Task<> registerPreferences();

}  // namespace mirrow::app
