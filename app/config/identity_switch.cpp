/*
 * Moves the running app to another API host and app id from an administrator's form. The host half
 * checks the form, then probes the typed host or runs discovery; a callback that accepts a host
 * sets the registry and starts the identity half as a detached task. That half changes the app id,
 * reloads configuration, secure store, session and node list in a fixed order, and saves the id
 * near the end. A failure on the way leads to a common rollback. The models are weak pointers, so
 * they are tested again after suspensions.
 */
#include "identity_switch.h"

#include <QUrl>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <vector>

#include "api/access/access_model.h"
#include "api/account/check_in.h"
#include "api/api_client.h"
#include "api/auth/credential_rules.h"
#include "api/content/content_placements.h"
#include "api/hosts/host_discovery.h"
#include "api/hosts/host_probe.h"
#include "api/hosts/host_registry.h"
#include "api/session/flow_failure.h"
#include "api/session/user_model.h"
#include "config/config_refresh.h"
#include "core/guarded_scope.h"
#include "core/identity/identity_hooks.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "core/logs/app_log.h"
#include "core/prefs/preferences_store.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"

namespace mirrow::app {
namespace {

// A step that cannot go on; the message is for the log, the user sees "brain_app_invalid".
class SwitchFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::shared_ptr<PreferencesStore> preferences()
{
    // Null until the store is ready; the two helpers below then return false, the same answer as
    // for a write or removal that did not succeed.
    return ServiceLocator::instance().getIfReady<PreferencesStore>();
}

QCoro::Task<bool> writeText(const QString &key, const QString &value)
{
    auto store = preferences();
    co_return store && co_await store->prefsSetString(key, value);
}

QCoro::Task<bool> removeKey(const QString &key)
{
    auto store = preferences();
    co_return store && co_await store->removePreference(key);
}

bool holdsAdmin(const IdentitySwitchModels &models) { return userHasRole(models.users.data(), QStringLiteral("admin")); }

// Serves both the switch and its rollback. The id is set before the skin is recreated because the
// skin is built for the current id, and the two hooks must enclose both steps.
void changeIdentity(IdentitySwitchFollowers &followers, const QString &app)
{
    beforeIdentityChange();
    AppIdentity::setApp(app);
    followers.recreateSkin();
    afterIdentityChange();
}

// The probe callback of a typed host that answered: it becomes the base URL (and the override), then the
// identity switch starts. A host outside the known list keeps being used while discovery refreshes the
// lists from the service.
void onTypedHostAnswered(const IdentitySwitchDependencies &dependencies, const std::shared_ptr<OverrideForm> &form,
                         const IdentitySwitchModels &models, const QString &host, const ProbeResult &reply)
{
    // An answer without "mark" is not accepted: the base URL, the stored override and the identity
    // all stay as they are.
    if (!reply.contains(QLatin1String("mark")))
        return;
    HostRegistry &registry = HostRegistry::instance();
    if (registry.baseUrl() != host) {
        registry.setBaseUrl(host);
        // The host is passed as a parameter, which the coroutine keeps in its own frame; a capture
        // would die with the temporary lambda at the end of this statement, while the write may
        // still be suspended.
        detach([](QString saved) -> QCoro::Task<> { co_await writeText(QStringLiteral("host"), saved); }(host));
    }
    registry.setHostConfirmed(true);
    registry.noteTestHost();
    detach(applyAppIdentity(dependencies, form, models));
    if (!registry.baseUrlKnown()) {
        DiscoveryOptions options;
        options.keepManualHost = true;
        options.onHostFound = [host] {
            HostRegistry::instance().setBaseUrl(host);
            HostRegistry::instance().noteTestHost();
        };
        detach(discoverHosts(std::move(options)));
    }
}

}  // namespace

HostTransport hostTransportOf(const QString &host)
{
    // A bare name such as "myhost" parses as a path with an empty host part, so it ends up
    // Unsupported: the scheme has to be typed.
    const QUrl url(host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return HostTransport::Unsupported;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return HostTransport::Encrypted;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("tcp"))
        return HostTransport::Unencrypted;
    return HostTransport::Unsupported;
}

QCoro::Task<> applyHostOverride(IdentitySwitchDependencies dependencies, std::shared_ptr<OverrideForm> form,
                                IdentitySwitchModels models)
{
    if (form->actionRunning())
        co_return;
    // The form is shown to administrators only, but what counts is the role at the moment of the press.
    if (!holdsAdmin(models)) {
        form->showAdminRequired();
        co_return;
    }
    // Set before the first suspension, so a second press meets the running check above and
    // returns. Each exit from here on has to call endAction, or the form would stay busy.
    form->beginAction();
    const QString host = form->hostText().trimmed();
    if (hasForbiddenCharacters(form->appIdText())) {
        form->endAction();
        form->showInvalidAppId();
        co_return;
    }
    if (!host.isEmpty()) {
        const HostTransport transport = hostTransportOf(host);
        if (transport == HostTransport::Unsupported) {
            form->showOverrideFailure(QStringLiteral("brain_url_unsupported"), {});
            form->endAction();
            co_return;
        }
        // The question is asked only for an unencrypted host, and a refusal leaves before the
        // registry or the network is touched.
        if (transport == HostTransport::Unencrypted && !co_await form->confirmUnencryptedHost(host)) {
            form->endAction();
            co_return;
        }
        std::function<void(const ProbeResult &)> onAnswer = [dependencies, form, models, host](const ProbeResult &reply) {
            onTypedHostAnswered(dependencies, form, models, host, reply);
        };
        // The switch is started by the callback; the awaited result serves only to show an error
        // message that the reply carries under "error", "message".
        auto probing = probeHost(host, onAnswer);
        const std::optional<ProbeResult> result = co_await probing;
        if (result) {
            const QJsonValue message = result->value(QLatin1String("error")).toObject().value(QLatin1String("message"));
            if (message.isString())
                form->showOverrideFailure(message.toString(), {});
        }
    } else {
        // The earlier confirmation does not carry over to the host being looked for. The identity
        // half reads this flag before it signs a user out over a failed status check.
        HostRegistry::instance().setHostConfirmed(false);
        DiscoveryOptions options;
        options.onHostFound = [dependencies, form, models] {
            // A host reported after the action has ended is ignored, so a late find can't start a
            // switch nobody is waiting for.
            if (!form->actionRunning())
                return;
            form->setHostText(HostRegistry::instance().baseUrl());
            detach([]() -> QCoro::Task<> { co_await removeKey(QStringLiteral("host")); }());
            detach(applyAppIdentity(dependencies, form, models));
        };
        options.onAllFailed = [form](const QList<QJsonObject> &failures) {
            if (!failures.isEmpty())
                form->showOverrideFailure(QString(), failures);
        };
        auto discovering = discoverHosts(std::move(options));
        co_await discovering;
    }
    form->endAction();
}

QCoro::Task<> applyAppIdentity(IdentitySwitchDependencies dependencies, std::shared_ptr<OverrideForm> form,
                               IdentitySwitchModels models)
{
    IdentitySwitchFollowers &followers = dependencies.followers;
    const QString previousApp = AppIdentity::app();
    auto &locator = ServiceLocator::instance();
    const std::shared_ptr<SecureStore> previousStore = locator.getIfReady<SecureStore>();
    // These two flags record which changes have taken effect, each set right after its change, so
    // that the rollback undoes those and no others. The rollback stands after the handlers because
    // a coroutine can't await inside a catch block.
    bool identityChanged = false;
    bool storeReplaced = false;
    try {
        if (!holdsAdmin(models))
            throw SwitchFailed("the user no longer holds the administrator role");
        QString app = form->appIdText().trimmed();
        if (app.isEmpty()) {
            app = QString::fromLatin1(kDefaultAppId);
            form->setAppIdText(app);
        }
        // With an unchanged id the configuration, translations and session are still reloaded,
        // since the host may be new; the skin, the secure store and the saved id are left alone.
        const bool appChanged = app != previousApp;
        if (appChanged) {
            changeIdentity(followers, app);
            identityChanged = true;
        }
        // The administrator's session is still there: nothing was waited for since its role was read.
        if (models.users)
            detach(models.users->dependencies().tunnel.switchOff());
        if (!form->isShown() || !models.users || !models.accesses || !models.locale)
            throw SwitchFailed("the panel went away");
        if (auto api = locator.getIfReady<ApiClient>())
            api->clearApiCaches();
        auto refreshing = dependencies.config.refresh();
        const RefreshOutcome refreshed = co_await refreshing;
        // The refresh reports its failure in the outcome instead of raising it, so it is rethrown
        // here to reach the rollback.
        if (!refreshed.succeeded())
            std::rethrow_exception(refreshed.failure);
        if (appChanged) {
            // Same back-end, the new id's namespace: each app id keeps its own user and device data. The
            // session below is read from it, so it is registered now; it is taken back on a failure.
            locator.replaceSingleton<SecureStore>(std::make_shared<SecureStore>(
                secureServiceName(app), previousStore ? previousStore->sharedBackend() : nullptr));
            storeReplaced = true;
        }
        // Work that may overlap the session steps is collected here and awaited before the id is
        // saved, so a failure in it still prevents the save.
        std::vector<QCoro::Task<>> completions;
        completions.push_back(models.locale->refreshTranslations());
        if (!models.users)
            throw SwitchFailed("the user model went away");
        auto loading = models.users->loadStoredSession();
        std::optional<User> kept = co_await loading;
        if (!models.users)
            throw SwitchFailed("the user model went away");
        // Having no stored session is fine and continues signed out; one that can't be read fails
        // the switch.
        if (!models.users->storedSessionProblem().isEmpty())
            throw SwitchFailed("the stored session of the new identity cannot be read");
        kept = models.users->user();
        if (models.users->isSignedIn()) {
            RefreshUserOptions refresh;
            // Wrapped so that a failed status check arrives as a value and does not abort the
            // switch. With a confirmed host the failure signs the user out; with an unconfirmed
            // one it may be the host's fault, and the session is kept.
            auto refreshingUser = settled(models.users->refreshUserStatus(std::move(refresh)));
            const FlowOutcome<std::optional<User>> status = co_await refreshingUser;
            if (status.value && models.users) {
                auto checking = refreshCheckInStatus(*models.users);
                co_await checking;
            } else if (status.failure && HostRegistry::instance().hostConfirmed() && models.users) {
                kept.reset();
                SignOutOptions signOut;
                signOut.keepServerToken = true;
                auto signingOut = models.users->signOut(std::move(signOut));
                co_await signingOut;
            }
        }
        if (!models.users)
            throw SwitchFailed("the user model went away");
        // Exactly one second left still counts as plan time; zero does not.
        followers.refreshNodes(models.users->remainingPlanTime() >= std::chrono::seconds(1));
        // Asked again because the sign-out above may just have ended the session.
        if (models.users->isSignedIn() && models.accesses)
            completions.push_back(models.accesses->refreshAccesses(kept ? kept->token : QString()));
        // The results of these two removals are ignored: a tip key that stays behind is no reason
        // to undo the switch.
        co_await removeKey(QStringLiteral("hideRouteModeTip"));
        co_await removeKey(QStringLiteral("hideDNSModeTip"));
        for (auto &completion : completions)
            co_await std::move(completion);
        // Only now is the new id kept for the next start: a switch that failed above starts under the old
        // id again, with the session stored under it.
        if (appChanged) {
            // The default id is stored as the absence of the key: "vesk" removes "app", any other
            // id writes it. False from either, also when the preferences aren't ready, fails the
            // switch.
            const bool saved = app == QLatin1String(kDefaultAppId) ? co_await removeKey(QStringLiteral("app"))
                                                                   : co_await writeText(QStringLiteral("app"), app);
            if (!saved)
                throw SwitchFailed("the app id could not be saved");
        }
        auto returning = followers.returnHomeAndConfirm();
        co_await returning;
        form->endAction();
        co_return;
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("The identity switch failed: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        debugLog(QStringLiteral("The identity switch failed"));
    }
    // The old store is registered again first, because the session reload further down has to read
    // from it and not from the new id's namespace.
    if (storeReplaced && previousStore)
        locator.replaceSingleton<SecureStore>(previousStore);
    if (identityChanged)
        changeIdentity(followers, previousApp);
    // The model read the new id's session: it goes back to the one stored under the old id.
    if (storeReplaced && models.users) {
        auto restoring = models.users->loadStoredSession();
        co_await restoring;
    }
    // Whatever step failed, the user sees this one message; the cause is only in the log. The form
    // stays busy until the rollback is through.
    form->showOverrideFailure(QStringLiteral("brain_app_invalid"), {});
    form->endAction();
}

}  // namespace mirrow::app
