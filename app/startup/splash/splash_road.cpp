/*
 * Takes the app from the loading page to its first real page. The start restores the session and
 * the cached configuration, then either searches for a host or goes straight on to the initial
 * data, which ends in the consent loop and the navigation. The steps share one SplashState through
 * a shared pointer, so detached tasks keep it alive, and its mounted flag decides whether a late
 * callback may still start work. Requests that must not hold the page up are detached; the others
 * are collected and awaited.
 */
#include "splash_road.h"

#include <QDateTime>
#include <QVariant>
#include <QWidget>
#include <cmath>
#include <vector>

#include <qcoro/qcorotimer.h>

#include "api/api_client.h"
#include "api/hosts/admin_host_gate.h"
#include "api/hosts/host_discovery.h"
#include "api/hosts/host_probe.h"
#include "api/hosts/host_registry.h"
#include "api/session/flow_failure.h"
#include "api/session/user_model.h"
#include "config/config_refresh.h"
#include "consent.h"
#include "core/analytics/analytics_service.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "core/identity/identity_hooks.h"
#include "core/logs/app_log.h"
#include "core/logs/caught.h"
#include "core/navigation/app_links.h"
#include "core/navigation/dialog_presenter.h"
#include "core/navigation/navigation.h"
#include "core/prefs/preferences_store.h"
#include "core/router/app_navigation.h"
#include "core/router/store_providers.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "device_registration.h"
#include "host_reacquisition.h"
#include "splash_cleanup.h"
#include "startup/session_wiring.h"
#include "ui/shell/tree_navigation.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {
namespace {

const QString kDefaultApp = QStringLiteral("vesk");
// The initial requests may not hold the splash up longer than this each.
constexpr auto kInitialLimit = std::chrono::seconds(5);
// The launch task waits for the "ads" content: 120 looks, 500 ms apart (60 s).
constexpr int kAdsChecks = 120;
constexpr auto kAdsInterval = std::chrono::milliseconds(500);

// Null while the locator does not report the store ready; the road then skips the launch times and
// the saved host.
std::shared_ptr<PreferencesStore> preferences()
{
    auto &locator = ServiceLocator::instance();
    return locator.isReady<PreferencesStore>() ? locator.get<PreferencesStore>() : nullptr;
}

std::shared_ptr<ApiClient> api()
{
    auto &locator = ServiceLocator::instance();
    return locator.isReady<ApiClient>() ? locator.get<ApiClient>() : nullptr;
}

// Falls back to the root navigator once the page is gone. The result can still be null, so
// userModelOf and goToNextScreen test it.
QWidget *contextOf(const SplashState &state)
{
    return state.page ? state.page.data() : rootNavigatorKey().currentContext();
}

UserModel *userModelOf(const SplashState &state)
{
    QWidget *context = contextOf(state);
    return context ? readStore<UserModel>(context) : nullptr;
}

// UTC text with milliseconds and a trailing Z, independent of the device's time zone.
QString isoNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// No plan time or no traffic left; both hold without a user.
bool planExhausted(const UserModel &user)
{
    // Less than one second counts as nothing left; exactly one second is still a plan, the same
    // limit loadInitialData uses for planActive.
    if (user.remainingPlanTime() < std::chrono::seconds(1))
        return true;
    // Without a user the flow is taken as 0.0, which is exhausted. An empty flow is different: it
    // does not count as used up.
    const std::optional<double> flow = user.user() ? user.user()->flow : std::optional<double>(0.0);
    return flow && *flow <= 0.0;
}

// Forgets an administrator's saved host and returns the app to its default identity.
QCoro::Task<> dropSavedHost(SplashDependencies deps)
{
    // Both keys go together, so the next start finds neither the host nor the app id that came
    // with it.
    if (auto store = preferences()) {
        co_await store->removePreference(QStringLiteral("host"));
        co_await store->removePreference(QStringLiteral("app"));
    }
    // The identity hooks must enclose the change, with the theme reset before the closing one.
    // When the app already has the default id none of this runs, so no theme is rebuilt for
    // nothing.
    if (AppIdentity::app() != kDefaultApp) {
        beforeIdentityChange();
        AppIdentity::setApp(kDefaultApp);
        deps.shell.useDefaultTheme();
        afterIdentityChange();
    }
}

void showLaunchAd(SplashAds &ads)
{
    detach(logAnalyticsEvent(QStringLiteral("app_launch_custom")));
    ads.showRegionAd(QStringLiteral("launch"));
}

// With the consent given: once the "ads" content has loaded (or after 60 s), the launch is logged.
QCoro::Task<> launchTask(SplashDependencies deps)
{
    // Without consent the launch is not announced here; applyPrivacyDialogResult does it once the
    // user agrees.
    if (!isPrivacyPolicyAgreed())
        co_return;
    // Looks before it sleeps, so content that is not loading costs no delay. After 120 sleeps of
    // 500 ms the loop gives up and the advertisement is requested anyway.
    for (int check = 0; check < kAdsChecks && deps.ads.adsLoading(); ++check)
        co_await QCoro::sleepFor(kAdsInterval);
    showLaunchAd(deps.ads);
}

QCoro::Task<> refreshConfigThenLaunch(SplashDependencies deps)
{
    RefreshConfigOptions options;
    options.timeout = kInitialLimit;
    const RefreshOutcome outcome = co_await deps.config.refresh(std::move(options));
    // Detached because loadInitialData awaits this coroutine: waiting here for the advertisement
    // could hold the splash up for another 60 seconds.
    if (outcome.succeeded())
        detach(launchTask(deps));
}

// The cached configuration, applied once the saved host lists are in.
QCoro::Task<> applyCachedConfig(ConfigRefresh config, std::shared_ptr<QCoro::Task<>> hostLists)
{
    const std::optional<QJsonValue> cached = co_await secureReadJson(QStringLiteral("serverConfig"));
    // Awaited even when nothing is cached, so that finishing this task also means the saved host
    // lists are loaded. The task is moved out of the shared pointer and can be awaited only this
    // once.
    co_await std::move(*hostLists);
    if (cached && cached->isObject())
        co_await config.apply(cached->toObject());
}

QCoro::Task<> discoverForSplash(SplashDependencies deps, std::shared_ptr<SplashState> state)
{
    DiscoveryOptions options;
    // Both callbacks lead to the initial data; the failure one also passes the failed hosts on,
    // for the dialog shown before the first page. They hold copies of the dependencies and the
    // state because discovery runs detached.
    options.onHostFound = [deps, state] {
        if (state->mounted)
            startInitialDataLoad(deps, state);
    };
    options.onAllFailed = [deps, state](const QList<QJsonObject> &failures) {
        if (state->mounted)
            startInitialDataLoad(deps, state, failures);
    };
    co_await discoverHosts(std::move(options));
    preferTcpHostAfterDiscovery();
}

// An administrator's saved host, once the service has confirmed the role in this run.
QCoro::Task<> useConfirmedAdminHost(std::shared_ptr<SplashState> state, QString savedHost)
{
    // loadInitialData awaits this before it asks for nodes and accesses. The answer itself is
    // judged in applySavedAdminHost.
    co_await probeHost(savedHost, [state, savedHost](const ProbeResult &result) {
        applySavedAdminHost(state, savedHost, result);
    });
}

}  // namespace

void SplashRoad::startSplash(std::shared_ptr<SplashState> state) { detach(runSplashStartup(m_deps, std::move(state))); }

void startInitialDataLoad(SplashDependencies deps, std::shared_ptr<SplashState> state, HostFailures failures)
{
    // A page that has gone ends the road here, before a request is sent.
    if (state->mounted)
        detach(loadInitialData(deps, state, std::move(failures)));
}

void preferTcpHostAfterDiscovery()
{
    auto &hosts = HostRegistry::instance();
    // Without a timeout so far, or with the base already on this transport, the base stays as it
    // is.
    if (!hosts.timeoutSeen() || hosts.apiMode() == QLatin1String("zpq"))
        return;
    // An absent or empty host must not overwrite a base that is set.
    if (auto host = hosts.fastestTcpHost(); host && !host->isEmpty())
        hosts.setBaseUrl(*host);
}

void applySavedAdminHost(std::shared_ptr<SplashState> state, const QString &savedHost, const QJsonObject &result)
{
    // The permission is checked when the answer arrives, not when the probe starts, so a role lost
    // in between still blocks the host.
    if (!result.contains(QLatin1String("mark")) || !adminHostAllowed())
        return;
    auto &hosts = HostRegistry::instance();
    // The base is set before the confirmation, so whoever sees a confirmed host reads the saved
    // one.
    hosts.setBaseUrl(savedHost);
    hosts.setHostConfirmed(true);
    hosts.noteTestHost(savedHost);
    if (state->changed && state->mounted)
        state->changed();
    DiscoveryOptions options;
    // Discovery still runs in the background, but its callback puts the saved host back as base
    // when another host is found.
    options.keepManualHost = true;
    options.onHostFound = [savedHost] {
        HostRegistry::instance().setBaseUrl(savedHost);
        HostRegistry::instance().noteTestHost(savedHost);
    };
    detach(discoverHosts(std::move(options)));
}

QCoro::Task<> runSplashStartup(SplashDependencies deps, std::shared_ptr<SplashState> state)
{
    try {
        auto store = preferences();
        if (store) {
            co_await store->prefsSetString(QStringLiteral("appLaunchTime"), isoNow());
            // The missing key marks the first start, so the first-open event is logged once.
            // Losing this key would make the next start count as the first again.
            if (!store->prefsContainsKey(QStringLiteral("appInstallTime"))) {
                co_await store->prefsSetString(QStringLiteral("appInstallTime"), isoNow());
                co_await logAnalyticsEvent(QStringLiteral("first_open_custom"));
            }
        }
        UserModel *user = userModelOf(*state);

        // Started before the wait for the session, so the host lists, the cached configuration and
        // the session load side by side.
        auto hostLists = std::make_shared<QCoro::Task<>>(loadSavedHostLists());
        QCoro::Task<> cachedConfig = applyCachedConfig(deps.config, hostLists);

        if (user)
            co_await user->sessionLoaded();
        // Looked up again because the page or its context may have changed during the wait.
        user = userModelOf(*state);
        // A tunnel still running from before must not go on without a user, plan time or traffic.
        // The road does not wait for the switch-off.
        if (!user || planExhausted(*user))
            detach(tunnelOf(user).switchOff());

        debugLog(QStringLiteral("Check user status"));
        advanceSplashStep(*state);
        ApiClient::trustExtraRootCertificate();
        debugLog(QStringLiteral("Legacy device ssl support"));
        advanceSplashStep(*state);

        const std::optional<QString> savedHost =
            store ? store->prefsGetString(QStringLiteral("host")) : std::nullopt;
        // Host lists and cached configuration must be in place before discovery or the initial
        // data begins.
        co_await std::move(cachedConfig);

        if (savedHost && !savedHost->isEmpty()) {
            // A retained role counts as well, so an administrator who signed out keeps the saved
            // host until the service answers.
            const bool claimsAdmin = user && (user->isAdmin() || user->retainedRoles().contains(QStringLiteral("admin")));
            // The stored record (or a signed-out admin's copy) alone never makes an administrator: the host
            // is kept for the status refresh of the initial data, and used only once that confirms the role.
            if (!claimsAdmin)
                co_await dropSavedHost(deps);
        }
        debugLog(QStringLiteral("Saved host checked"));

        // A host confirmed before the road (a restored run) needs no discovery; the road never stalls.
        if (!HostRegistry::instance().hostConfirmed())
            detach(discoverForSplash(deps, state));
        else
            startInitialDataLoad(deps, state);
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("Splash start failed: ") + QString::fromUtf8(error.what()));
        // The road stops here with the error's text on the page.
        showSplashError(*state, QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> loadInitialData(SplashDependencies deps, std::shared_ptr<SplashState> state, HostFailures failures)
{
    try {
        debugLog(QStringLiteral("Load init data from ") + HostRegistry::instance().baseUrl());
        advanceSplashStep(*state);
        // A QPointer, because the model can be destroyed during any of the waits below; it is
        // tested again after them.
        QPointer<UserModel> user = userModelOf(*state);

        // Tasks in this group start when they are added and are awaited together further down.
        std::vector<QCoro::Task<>> group;
        group.push_back(refreshConfigThenLaunch(deps));
        detach(LocaleModel::instance().refreshTranslations(std::nullopt, kInitialLimit));

        // Taken before the status refresh; its token is what the accesses request uses later.
        std::optional<User> snapshot = user ? user->user() : std::nullopt;
        bool adminConfirmed = false;
        bool statusRefreshed = false;
        debugLog(QStringLiteral("Check if user really login"));
        if (user && user->isSignedIn()) {
            RefreshUserOptions refresh;
            refresh.timeout = kInitialLimit;
            refresh.checkSession = false;
            bool refused = false;
            // A dropped status (the model went) confirms nothing and refuses nothing.
            auto refreshing = settled(user->refreshUserStatus(std::move(refresh)));
            const auto refreshed = co_await refreshing;
            // Only an invalid session reported while the host is confirmed signs the user out.
            // Other failures leave the session alone and confirm no role.
            if (refreshed.failure)
                refused = HostRegistry::instance().hostConfirmed() && isInvalidSession(refreshed.failure);
            else if (refreshed.value) {
                statusRefreshed = true;
                if (user) {
                    adminConfirmed = user->isAdmin();
                    // A denied role is noted as well as a confirmed one.
                    noteAdminRoleConfirmed(adminConfirmed);
                    user->dependencies().records.refreshCheckInStatus(*user);
                }
            }
            if (refused && user) {
                // The token of a refused session must not reach the accesses request.
                snapshot.reset();
                try {
                    SignOutOptions signOut;
                    signOut.keepServerToken = true;
                    co_await user->signOut(std::move(signOut));
                } catch (...) {
                    // A failed sign-out is only logged; the road goes on.
                    logCaught(QStringLiteral("Signing out a refused session"));
                }
                debugLog(QStringLiteral("User failed to get user status, user is not logged in"));
            }
        }
        debugLog(QStringLiteral("Get user status completed"));

        if (auto store = preferences()) {
            const std::optional<QString> savedHost = store->prefsGetString(QStringLiteral("host"));
            if (savedHost && !savedHost->isEmpty()) {
                // There are three outcomes: a confirmed administrator's host is probed, a
                // refreshed status without the role drops the host, and a failed refresh leaves it
                // stored but unused until a later start.
                if (adminConfirmed)
                    co_await useConfirmedAdminHost(state, *savedHost);
                else if (statusRefreshed)
                    co_await dropSavedHost(deps);  // the service says this is no administrator
            }
        }

        advanceSplashStep(*state);
        detach(registerDevice(api()));
        const bool planActive = user && user->remainingPlanTime() >= std::chrono::seconds(1);
        deps.refreshes.refreshNodes(planActive, kInitialLimit);

        // Asked anew, since the refusal above may have signed the user out. Without a signed-in
        // user there are no accesses to fetch and the tunnel is switched off.
        if (user && user->isSignedIn())
            group.push_back(deps.refreshes.refreshAccesses(snapshot ? snapshot->token : QString(), kInitialLimit));
        else
            detach(tunnelOf(user).switchOff());

        debugLog(QStringLiteral("Waiting all requests to host to be completed"));
        // The tasks already run, so awaiting them in turn takes as long as the slowest: with 3 s
        // and 5 s the loop ends after about 5 s. An exception from one of them ends in the
        // handlers below.
        for (auto &task : group)
            co_await std::move(task);
        debugLog(QStringLiteral("All requests to host is completed"));
        advanceSplashStep(*state);

        auto store = preferences();
        const bool modeWritten = store && store->prefsContainsKey(QStringLiteral("globalMode"));
        const std::optional<QString> defaultMode = RemoteConfig::instance().value(QStringLiteral("default_routing_mode"));
        // The remote default applies only while no mode is stored. The comparison ignores case:
        // "Split" calls setGlobalMode(false), any other text calls it with true. The mode is set
        // before the rules are pushed, so the push reflects it.
        if (!modeWritten && defaultMode) {
            co_await deps.routing.setGlobalMode(defaultMode->toLower() != QLatin1String("split"));
            co_await deps.routing.applyRouting();
        } else if (VpnController::helperMode()) {
            // With a stored mode or no remote default the mode stays, and the rules are pushed
            // again only in helper mode.
            co_await deps.routing.applyRouting();
        }
        debugLog(QStringLiteral("Set tunnel global mode state"));
        advanceSplashStep(*state);
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("Initial data failed: ") + QString::fromUtf8(error.what()));
        showSplashError(*state, QString::fromUtf8(error.what()));
        co_return;
    } catch (...) {
        logCaught(QStringLiteral("Loading the initial data"));
        // An exception outside std::exception carries no text to show, so a translated general
        // message stands in.
        showSplashError(*state, translate(QStringLiteral("error_9500")));
        co_return;
    }
    // Reached only when the load raised nothing, as both handlers return.
    co_await goToNextScreen(deps, state, std::move(failures));
}

QCoro::Task<> goToNextScreen(SplashDependencies deps, std::shared_ptr<SplashState> state, HostFailures failures)
{
    // Asked again at once after each decline: the road cannot pass without the consent. A loop rather than
    // a call per answer, so a presenter that answers at once never deepens the stack.
    for (;;) {
        debugLog(QStringLiteral("Check if agreed privacy policy"));
        if (isPrivacyPolicyAgreed())
            break;
        debugLog(QStringLiteral("Display privacy policy"));
        QWidget *context = contextOf(*state);
        if (!context)
            co_return;
        const QVariant result = co_await askPrivacyConsent(context, false);
        // Not an answer (nothing could be shown): the road waits on the loading page.
        if (result.typeId() != QMetaType::Bool)
            co_return;
        // A decline returns from this at once. An agreement is stored, with access and
        // notifications loaded, before the loop ends.
        co_await applyPrivacyDialogResult(deps, result);
        // Ends on the answer itself, not on the stored flag, so the loop also ends when no
        // preference store was ready to keep the consent.
        if (result.toBool())
            break;
    }
    debugLog(QStringLiteral("Go to next screen"));
    // Waited for, so the permission question is closed before the first page opens.
    co_await deps.notifications.checkPermission(contextOf(*state));
    if (state->mounted) {
        HostFailedOptions options;
        options.waitForNetwork = true;
        detach(showHostFailedDialog(deps, failures, options));
    }
    debugLog(QStringLiteral("Go to screen ") + initialAppLink().toString());
    handleAppLink(navigationOf(contextOf(*state)), initialAppLink(), true);
    // Set after the navigation, so code waiting for it runs once the first page has been
    // requested. The test keeps a repeated pass from setting it twice.
    if (!appInitialized().isSet())
        appInitialized().set();

    // The clean-up comes last and detached: the road has read the preferences it needs, and the
    // first page does not wait for it.
    detach(deleteLeftoverSettingsFile());
    detach(prunePendingTransactions());
    detach(pruneUnkeptPreferences(preferences()));
}

QCoro::Task<> applyPrivacyDialogResult(SplashDependencies deps, QVariant result)
{
    // The type is tested first because QVariant would also convert other types, such as a number,
    // to true.
    if (result.typeId() != QMetaType::Bool || !result.toBool())
        co_return;
    // In loadInitialData the launch task has already ended at its consent check by now, so the
    // advertisement is requested here instead.
    showLaunchAd(deps.ads);
    std::vector<QCoro::Task<>> together;
    if (auto store = preferences()) {
        // The store is a parameter, not a capture, so the coroutine's own frame keeps it alive.
        auto agree = [](std::shared_ptr<PreferencesStore> s) -> QCoro::Task<> {
            co_await s->prefsSetBool(QStringLiteral("privacyPolicyAgreed"), true);
        };
        together.push_back(agree(store));
    }
    if (!VpnController::helperMode() && ServiceLocator::instance().isReady<VpnController>())
        together.push_back(ServiceLocator::instance().get<VpnController>()->loadAccess());
    // Forced because it runs alongside the write of the consent and may look before that is
    // stored.
    together.push_back(deps.notifications.initNotifications(true));
    for (auto &task : together)
        co_await std::move(task);
}

}  // namespace mirrow::app
