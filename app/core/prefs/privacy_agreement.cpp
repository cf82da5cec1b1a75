/*
 * Looks up one stored flag through the service locator and turns a failed read, such as a
 * PreferenceKindError for a value of another kind, into a logged false.
 */
#include "privacy_agreement.h"

#include "core/logs/caught.h"
#include "core/service_locator.h"
#include "preferences_store.h"

namespace mirrow::app {

bool isPrivacyPolicyAgreed()
{
    auto &locator = ServiceLocator::instance();
    if (!locator.isReady<PreferencesStore>())
        return false;
    try {
        return locator.get<PreferencesStore>()->prefsGetBool(QStringLiteral("privacyPolicyAgreed")).value_or(false);
    } catch (...) {
        logCaught(QStringLiteral("Reading the privacy agreement"));
        return false;
    }
}

}  // namespace mirrow::app
