/*
 * Fetches the configuration when it is due and spreads it through this execution context.
 * refreshWith asks the API client whether the section is due, then fetches, stores and marks it
 * and hands the data to applyWith. That sets the shared RemoteConfig, derives values from it and
 * starts the refreshes of the dependents. When nothing is due, the copy kept for the language can
 * be applied instead. Errors from fetching or applying come back inside RefreshOutcome.
 */
#include "config_refresh.h"

#include <QJsonDocument>

#include "api/api_client.h"
#include "api/hosts/host_registry.h"
#include "api/session/user.h"
#include "config_fetch.h"
#include "core/config/config_schedule.h"
#include "next_config.h"
#include "core/config/config_values.h"
#include "core/app_error.h"
#include "core/guarded_scope.h"
#include "core/values/server_values.h"
#include "core/values/text_forms.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "core/logs/app_log.h"
#include "core/logs/log_shipping_agent.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "hub_lists.h"
#include "core/config/remote_config.h"
#include "core/config/version_rules.h"
#include "core/logs/caught.h"

namespace mirrow::app {
namespace {

const QString kSection = QString::fromLatin1(kConfigSection);

std::shared_ptr<ApiClient> contextApiClient()
{
    auto &locator = ServiceLocator::instance();
    // isReady is asked first, so a context without a ready client gives null, which refreshWith
    // reports as a failure and applyWith skips.
    return locator.isReady<ApiClient>() ? locator.get<ApiClient>() : nullptr;
}

// Saves the data under the key that fetchConfigurations reads back when an exchange fails. It runs
// detached, so it holds its own copy while refreshWith moves the original on.
QCoro::Task<> storeFetched(QJsonObject data)
{
    co_await secureWrite(QString::fromLatin1(kStoredConfigKey),
                         QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)));
}

// Runs detached, beyond the caller's return: the language is therefore a copy, while placements is
// a reference that must outlive the task.
QCoro::Task<> refreshPlacementsThenNotify(ConfigPlacements &placements, QString language, OptionalTimeout timeout)
{
    // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
    QCoro::Task<bool> refreshing = placements.refreshPlacements(language, timeout);
    const bool changed = co_await std::move(refreshing);
    if (changed)
        LocaleModel::instance().notifyListeners();
}

// The refreshes of data that depends on the configuration and is shown by the mounted view.
void startViewRefreshes(const ConfigDependents &dependents, const QString &language, OptionalTimeout timeout)
{
    if (!dependents.rootView.isUp() || !HostRegistry::instance().hostConfirmed())
        return;
    dependents.screen.refreshInAppMessages();
    // The screen's translations are the context's one locale model.
    LocaleModel &locale = localeModelOf();
    detach(locale.refreshTranslations(language, timeout));
    detach(refreshPlacementsThenNotify(dependents.placements, language, timeout));
    dependents.screen.refreshRegionNames(language, timeout);
    dependents.screen.loadTourContents(language, timeout);
    // Notifies without waiting for the detached refreshes above; refreshPlacementsThenNotify
    // notifies again if the placements changed.
    locale.notifyListeners();
}

// Recomputes the derived values from the configuration just set. Gaps are treated differently:
// routing modes, region masking, start page and popular sites keep their previous value when the
// configuration yields none, whereas a missing "enable_coupon" turns coupons off.
void deriveValues(const ConfigDependents &dependents)
{
    RemoteConfig &config = RemoteConfig::instance();
    ConfigDerived &derived = config.derived();
    const QString channel = AppIdentity::channel();

    derived.reviewMode = isSwitchOn(QStringLiteral("app_review_switch"));

    if (auto modes = routingModesFrom(config.value(QStringLiteral("routing_modes"))))
        derived.routingModes = *modes;
    dependents.tunnel.applySplitModeConfig();

    if (auto masking = channelPatternValue(config.value(QStringLiteral("node_region_masking")), channel))
        derived.nodeRegionMasking = parseFlag(masking->toVariant());
    // A JSON null selects "login", a string is taken as it is, and another kind of value, such as
    // a number, is turned into text.
    if (auto page = channelPatternValue(config.value(QStringLiteral("anonymous_start_page")), channel))
        derived.anonymousStartPage = page->isNull() ? QStringLiteral("login")
                                     : page->isString() ? page->toString()
                                                        : textForm(page->toVariant());

    const std::optional<QString> coupon = config.value(QStringLiteral("enable_coupon"));
    derived.couponEnabled = coupon && parseFlag(*coupon);
    derived.officialWebDomain = config.text(QStringLiteral("official_web_domain"));
    derived.popupDisplayLimit = popupLimitFrom(config.value(QStringLiteral("popup_display_limit")));

    if (auto sites = config.value(QStringLiteral("split_routing_popular_sites"))) {
        // An exception leaves before the assignment, so the previous list survives and applyWith
        // goes on with its remaining steps.
        try {
            derived.popularSites = popularSitesFrom(*sites, derived.popularSites);
        } catch (const std::exception &error) {
            debugLog(QStringLiteral("Popular sites kept: ") + QString::fromUtf8(error.what()));
        }
    }
}

// The dependents are taken by value: the tasks below keep them, not the ConfigRefresh they came from.
QCoro::Task<> applyWith(const ConfigDependents dependents, QJsonObject data, ApplyConfigOptions options)
{
    RemoteConfig &config = RemoteConfig::instance();
    const QString language = options.language.value_or(AppIdentity::lang());

    // Has to come first: the API version and deriveValues read the new configuration back through
    // RemoteConfig, not from data.
    setRemoteConfig(data, language);
    config.derived().updateInfo = nextUpdateInfo(config.derived().updateInfo, data);
    config.setApiVersion(config.text(QStringLiteral("api_version"), QStringLiteral("3")));
    HostRegistry::instance().recomputeApiMode();
    deriveValues(dependents);

    dependents.tunnel.applyInternetTestConfig();
    try {
        co_await applyLogShippingConfig();
    } catch (...) {
        // Log shipping keeps its previous switches; the remaining steps still run.
        logCaught(QStringLiteral("Applying the log-shipping configuration"));
    }
    dependents.menus.loadMenusFromConfig();
    if (auto api = contextApiClient())
        api->applyLastModified(data.value(QLatin1String("last_modified")), true);

    startViewRefreshes(dependents, language, options.timeout);

    detach(updateHubLists());
    // "session_timeout_duration" sets an analytics client's session time-out; the desktop's client has none.
    detach(scheduleNextConfig(ConfigRefresh(dependents)));

    // A QCoro task starts when it is created, so scheduling is under way before the ad failures
    // are cleared. The option only decides whether this call waits for its end; when detached, its
    // errors do not reach the caller.
    QCoro::Task<> notifications = dependents.notifications.scheduleConfiguredNotifications();
    dependents.placements.clearAdFailures();
    if (options.awaitNotifications)
        co_await std::move(notifications);
    else
        detach(std::move(notifications));
}

QCoro::Task<RefreshOutcome> refreshWith(const ConfigDependents dependents, RefreshConfigOptions options)
{
    std::shared_ptr<ApiClient> api = contextApiClient();
    if (!api)
        co_return RefreshOutcome{std::make_exception_ptr(AppError(QStringLiteral("No API client in this context")))};
    // Fixed once for the whole run, so that the mark, the kept copy and the applied texts agree
    // even if the language changes during a co_await.
    const QString language = AppIdentity::lang();

    NeedsRefreshOptions due;
    due.useServerMark = options.useServerMark;
    due.maxAge = options.maxAge;
    due.language = language;
    if (api->needsRefresh(kSection, due)) {
        std::exception_ptr failure;
        // Set before the fetch suspends, so other code on this thread can see that one is under
        // way. The catch below holds the exception back, so the flag is cleared after a failure
        // too.
        api->marks().setInFlight(kSection, true);
        try {
            FetchConfigOptions fetch;
            fetch.host = options.host.value_or(QString());
            fetch.storedOnFailure = options.storedOnFailure;
            fetch.state = options.state;
            fetch.timeout = options.timeout;
            const std::optional<User> &user = HostRegistry::instance().sessionUser();
            fetch.token = user ? user->token : QString();
            QJsonObject data = co_await fetchConfigurations(api, fetch);
            detach(storeFetched(data));
            MarkFetchedOptions fetched;
            fetched.language = language;
            // Marked and kept before it is applied: if applyWith raises, the section still counts
            // as fetched, and a later refresh that is not due can apply the kept copy through
            // applyCached.
            api->markFetched(kSection, fetched);
            RemoteConfig::instance().storeForLanguage(language, data);
            ApplyConfigOptions apply{language, options.timeout, options.awaitNotifications};
            co_await applyWith(dependents, std::move(data), apply);
        } catch (...) {
            failure = std::current_exception();
        }
        api->marks().setInFlight(kSection, false);
        if (failure)
            co_return RefreshOutcome{failure};
        if (AppIdentity::lang() != language) {
            // The language changed while this ran: fetch the new language's configuration at once.
            RefreshConfigOptions again;
            again.timeout = options.timeout;
            again.storedOnFailure = options.storedOnFailure;
            again.awaitNotifications = options.awaitNotifications;
            again.state = options.state;
            again.host = options.host;
            // The nested run reads the language afresh and its outcome becomes this one's: a run
            // begun in "en" that ends in "de" returns what the "de" run reports.
            co_return co_await refreshWith(dependents, again);
        }
        co_return RefreshOutcome{};
    }

    // Not due: no request is made, and the copy kept for this language is applied only if the
    // caller asked for it and there is one.
    if (options.applyCached && RemoteConfig::instance().configByLanguage().contains(language)) {
        std::exception_ptr failure;
        try {
            ApplyConfigOptions apply{language, options.timeout, options.awaitNotifications};
            co_await applyWith(dependents, RemoteConfig::instance().configByLanguage().value(language), apply);
        } catch (...) {
            failure = std::current_exception();
        }
        co_return RefreshOutcome{failure};
    }
    // Nothing due and nothing applied gives the same empty outcome as a completed refresh.
    co_return RefreshOutcome{};
}

}  // namespace

QCoro::Task<RefreshOutcome> ConfigRefresh::refresh(RefreshConfigOptions options) const
{
    // A plain return, not a coroutine: the task's frame owns the dependents and never touches this
    // object after a suspension.
    return refreshWith(m_dependents, std::move(options));
}

QCoro::Task<> ConfigRefresh::apply(QJsonObject data, ApplyConfigOptions options) const
{
    return applyWith(m_dependents, std::move(data), std::move(options));
}

}  // namespace mirrow::app
