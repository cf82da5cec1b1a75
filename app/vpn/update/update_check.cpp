/*
 * Compares the service's update info with the running version and leads the user from the prompt
 * to the store link or the download dialog. The small functions work out policy, target version
 * and address; evaluateUpdate joins them into an offer, which checkForUpdate shows and
 * onUpdatePromptClosed acts on. A forced offer leads back into a new check. The updating flag in
 * RemoteConfig is shared by all of this: it keeps a second check out while one is running or its
 * dialog is open.
 */
#include "update_check.h"

#include <chrono>

#include <qcoro/qcorotimer.h>

#include "core/analytics/analytics_service.h"
#include "config/config_refresh.h"
#include "core/config/remote_config.h"
#include "core/config/version_rules.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "core/logs/app_log.h"
#include "core/logs/caught.h"
#include "core/navigation/dialog_presenter.h"
#include "core/navigation/root_view.h"
#include "core/navigation/links.h"
#include "update_dialogs.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

// The window may still be starting: look for the root page this often, this many times (30 s in all).
constexpr auto kContextPoll = 500ms;
constexpr int kContextPolls = 60;
// An automatic prompt waits a moment so it does not cover the first frame of the home screen.
constexpr auto kAutomaticPromptDelay = 300ms;
// A manual check asks for a configuration at most this old.
constexpr auto kConfigMaxAge = 60s;
// The icons of the prompt and of the nothing-new dialog (code points of the icon font) and their sizes.
constexpr char32_t kPromptIcon = 0xE62A;     // system update
constexpr char32_t kUpToDateIcon = 0xE159;   // check mark in a circle
constexpr int kPromptIconSize = 40;          // px
constexpr int kUpToDateIconSize = 60;        // px

// The fallback covers a missing or null value only; an empty text that is present comes back
// empty.
QString infoText(const QVariantMap &info, const char *key, const QString &fallback = {})
{
    const QVariant value = info.value(QString::fromLatin1(key));
    return value.isValid() && !value.isNull() ? value.toString() : fallback;
}

bool isUpdating() { return RemoteConfig::instance().derived().updateInfo.value(QStringLiteral("isUpdating")).toBool(); }

}  // namespace

// "force" alone does not make a prompt mandatory: evaluateUpdate also wants a force_version newer
// than the running one.
QString updatePolicy(bool usePolicy, const QString &installChannel, const QString &configuredPolicy)
{
    if (!usePolicy || installChannel == QLatin1String("seo"))
        return QStringLiteral("force");
    return configuredPolicy;
}

// A manual check prefers manual_check_version. With only version "2.1" in the info it still gets
// "2.1", and with neither key it gets "0".
QString updateTargetVersion(const QVariantMap &updateInfo, bool manual)
{
    const QString target = infoText(updateInfo, manual ? "manual_check_version" : "version");
    if (!target.isEmpty())
        return target;
    return infoText(updateInfo, "version", QStringLiteral("0"));
}

// With language "de" and version "2.0", "manifest.json" becomes "manifest_de.json?v=2.0"; an
// address that already has a "?" gets "&v=2.0" instead. English keeps the plain manifest name.
QString updateDownloadAddress(const QString &url, const QString &language, const QString &targetVersion)
{
    QString address = url;
    if (language != QLatin1String("en") && address.contains(QLatin1String("manifest")))
        address.replace(QStringLiteral("manifest"), QStringLiteral("manifest_") + language);
    address += address.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return address + QStringLiteral("v=") + targetVersion;
}

std::optional<UpdateOffer> evaluateUpdate(const QVariantMap &updateInfo, const QString &runningVersion,
                                          const QString &policy, bool manual, const QString &language)
{
    // Any other policy text, an empty one included, turns the offer off before versions are
    // compared.
    if (policy != QLatin1String("check") && policy != QLatin1String("force"))
        return std::nullopt;
    const QString target = updateTargetVersion(updateInfo, manual);
    if (!isVersionNewer(target, runningVersion))
        return std::nullopt;
    UpdateOffer offer;
    offer.targetVersion = target;
    offer.promptText = translate(QStringLiteral("has_update"), std::nullopt,
                                 {{QStringLiteral("new_version"), target},
                                  {QStringLiteral("message"), infoText(updateInfo, "message")}});
    // Running 2.0 with version 2.3 on offer, a force_version of 2.1 makes the prompt mandatory
    // under "force", while 1.9 leaves it optional. A missing force_version counts as "0".
    offer.forced = policy == QLatin1String("force") &&
                   isVersionNewer(infoText(updateInfo, "force_version", QStringLiteral("0")), runningVersion);
    offer.downloadAddress = updateDownloadAddress(infoText(updateInfo, "url"), language, target);
    return offer;
}

// The parameters are taken by value because a detached check outlives the caller that started it.
QCoro::Task<> checkForUpdate(UpdateDependencies dependencies, UpdateCheckOptions options)
{
    RootView &root = dependencies.root;
    if (isUpdating())
        co_return;
    // No co_await stands between the test above and this line, so a second check on the same
    // thread cannot slip in.
    RemoteConfig::instance().setUpdating(true);
    // Every way out below clears the flag unless a prompt took it over.
    bool promptOpen = false;
    try {
        for (int poll = 0; !root.isUp() && poll < kContextPolls; ++poll)
            co_await QCoro::sleepFor(kContextPoll);
        // The refresh comes before the policy and the update info are read, so both are taken as
        // they stand after it.
        if (options.refreshFirst) {
            RefreshConfigOptions refresh;
            refresh.maxAge = kConfigMaxAge;
            co_await dependencies.config.refresh(refresh);
        }
        const QString policy = updatePolicy(options.usePolicy, AppIdentity::channel(),
                                            RemoteConfig::instance().text(QStringLiteral("update_all_channel")));
        // The polling may have run out, or the root page may have gone during the refresh. The
        // same test is repeated after the prompt delay for that reason.
        if (root.isUp()) {
            const QVariantMap info = RemoteConfig::instance().derived().updateInfo;
            const auto offer =
                evaluateUpdate(info, AppIdentity::version(), policy, options.manual, localeModelOf().language());
            if (offer) {
                if (!options.manual)
                    co_await QCoro::sleepFor(kAutomaticPromptDelay);
                if (root.isUp()) {
                    DialogRequest request;
                    request.title = translate(QStringLiteral("update_title"));
                    request.paragraphs = {{offer->promptText, false}};
                    request.buttonLabel = translate(QStringLiteral("update_button"));
                    request.dismissible = !offer->forced;
                    request.icon = kPromptIcon;
                    request.iconSize = kPromptIconSize;
                    request.alignStart = true;
                    // From here the flag belongs to the prompt: onUpdatePromptClosed clears it.
                    promptOpen = true;
                    const AsyncResult<QVariant> shown = root.showDialog(request);
                    const QVariant result = co_await shown;
                    co_await onUpdatePromptClosed(dependencies, result, *offer, options);
                }
            } else if (options.manual) {
                DialogRequest request;
                request.title = translate(QStringLiteral("no_update_title"));
                request.icon = kUpToDateIcon;
                request.iconSize = kUpToDateIconSize;
                promptOpen = true;
                const AsyncResult<QVariant> shown = root.showDialog(request);
                // The flag stays set until this dialog closes, so a further check meanwhile
                // returns at once.
                co_await shown;
                RemoteConfig::instance().setUpdating(false);
            }
        }
    } catch (...) {
        logCaught(QStringLiteral("Checking for an update"));
        // An exception can arrive with promptOpen already true, when the last lines would leave
        // the flag set.
        RemoteConfig::instance().setUpdating(false);
    }
    // Skipped after a prompt, because a forced recheck may by now have set the flag for itself.
    if (!promptOpen)
        RemoteConfig::instance().setUpdating(false);
}

QCoro::Task<> checkForUpdateAutomatically(UpdateDependencies dependencies)
{
    // The configured policy decides for the automatic check; only the about page's check ignores it.
    co_await checkForUpdate(dependencies, {.usePolicy = true, .refreshFirst = false, .manual = false});
}

QCoro::Task<> onUpdatePromptClosed(UpdateDependencies dependencies, QVariant result, UpdateOffer offer,
                                   UpdateCheckOptions options)
{
    // Must come first: the rechecks below would return at once while the flag is set.
    RemoteConfig::instance().setUpdating(false);
    // The second member is refreshFirst: a recheck asks for a recent configuration even if the
    // first check did not.
    const UpdateCheckOptions again{options.usePolicy, true, options.manual};
    // Only a boolean true means the user agreed. An invalid result or one of another type counts
    // as a refusal, which ends an optional offer and restarts a forced one.
    if (!(result.typeId() == QMetaType::Bool && result.toBool())) {
        if (offer.forced)
            detach(checkForUpdate(dependencies, again));
        co_return;
    }
    if (AppIdentity::isStoreBuild()) {
        const LaunchOptions launch{.type = QStringLiteral("launch_url_update"), .trust = LinkTrust::Service};
        // A forced recheck starts once the launch call has finished; it does not wait for an
        // installation.
        co_await launchExternal(dependencies.root.navigation(), offer.downloadAddress, launch);
        if (offer.forced)
            detach(checkForUpdate(dependencies, again));
    } else {
        const AsyncResult<QVariant> closed =
            dependencies.dialogs.showDownloadDialog(translate(QStringLiteral("update_title")), offer.downloadAddress,
                                                    offer.forced);
        // The wait for the dialog is detached so that the event below is logged while the dialog
        // may still be open. The values are passed as parameters, which the coroutine copies;
        // captures would be lost with the temporary lambda.
        detach([](UpdateDependencies recheckWith, AsyncResult<QVariant> dialogClosed, bool forced,
                  UpdateCheckOptions recheck) -> QCoro::Task<> {
            co_await dialogClosed;
            if (forced)
                co_await checkForUpdate(recheckWith, recheck);
        }(dependencies, closed, offer.forced, again));
    }
    // Reached only when the user agreed, since a refusal has returned above.
    const QString event = QStringLiteral("in_app_update");
    co_await logAnalyticsEvent(event);
}

}  // namespace mirrow::app
