/*
 * Finds a host again and rebuilds what depends on it: identity, configuration, secure store,
 * translations, session and nodes. reacquireHost takes a process-wide busy flag and starts
 * discovery, whose callbacks lead either to reloadAfterHost or to onReacquireFailed. Those two,
 * not reacquireHost, normally release the flag, because the reload runs detached and can outlast
 * the discovery call. A failure that is not silent opens a dialog, from which the user may repair
 * the network and start the same road again. The retry timer enters through reacquireHost as well,
 * silently.
 */
#include "host_reacquisition.h"

#include <QWidget>
#include <memory>
#include <vector>

#include <qcoro/qcorotimer.h>

#include "api/api_client.h"
#include "api/hosts/admin_host_gate.h"
#include "api/hosts/host_discovery.h"
#include "api/hosts/host_registry.h"
#include "api/session/flow_failure.h"
#include "api/session/user_model.h"
#include "config/config_refresh.h"
#include "consent.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "core/identity/identity_hooks.h"
#include "core/logs/app_log.h"
#include "core/logs/caught.h"
#include "core/navigation/dialog_presenter.h"
#include "core/prefs/preferences_store.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/route_names.h"
#include "core/router/store_providers.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "device_registration.h"
#include "platform/connectivity.h"
#include "platform/platform_registry.h"
#include "startup/session_wiring.h"
#include "ui/navigator_root_view.h"
#include "ui/shell/tree_navigation.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {
namespace {

const QString kFallbackApp = QStringLiteral("vesk");
const QString kFailureRed = QStringLiteral("#f44336");
// How long the reload waits for the root page to come back before its dialogs: 60 looks, 500 ms apart.
constexpr int kContextChecks = 60;
constexpr auto kContextInterval = std::chrono::milliseconds(500);
// The privacy dialog follows the success dialog after this pause.
constexpr auto kPrivacyPause = std::chrono::seconds(1);

// Set by reacquireHost and cleared by finish or at the end of reloadAfterHost. A new way out of a
// run must clear it too, or later reacquisitions return at once until the app restarts.
bool &busyFlag()
{
    static bool busy = false;
    return busy;
}

// One reacquisition's context, shared by its two discovery actions.
struct Reacquisition {
    // The page the run began on. It becomes null when that page is destroyed, which the failure
    // dialog checks for.
    QPointer<QWidget> context;
    bool silent = false;
    QString mode;
    std::optional<QString> extraMessage;
};

std::shared_ptr<PreferencesStore> savedPreferences()
{
    auto &locator = ServiceLocator::instance();
    return locator.isReady<PreferencesStore>() ? locator.get<PreferencesStore>() : nullptr;
}

// The key is held by reference while the removal is awaited, so await this call in the same
// expression that makes the key; a stored task would outlive a temporary.
QCoro::Task<> removePreference(const QString &key)
{
    if (auto store = savedPreferences())
        co_await store->removePreference(key);
}

// Mode "host_get" with "_failed_title" gives the translation key "host_get_failed_title".
QString modeKey(const QString &mode, const char *suffix) { return mode + QString::fromLatin1(suffix); }

void finish(SplashShell &shell)
{
    busyFlag() = false;
    shell.dismissLoadingOverlay();
}

// Runs after discovery has found a host. The steps are ordered: identity first, then caches and
// configuration, then the secure store, then the session, and the dialogs last. An exception in
// any of them leads to the shared ending below the catch blocks.
QCoro::Task<> reloadAfterHost(SplashDependencies deps, std::shared_ptr<Reacquisition> run)
{
    const bool brainReset = run->mode == QLatin1String("brain_reset");
    try {
        co_await removePreference(QStringLiteral("host"));
        // Kept for the comparison after the configuration refresh, which notices a new app id
        // wherever in between it was set.
        const QString appBefore = AppIdentity::app();
        if (brainReset) {
            // The two hooks bracket the change of id and theme; with the fallback already in use
            // there is nothing to announce, but the tunnel is still switched off.
            if (AppIdentity::app() != kFallbackApp) {
                beforeIdentityChange();
                AppIdentity::setApp(kFallbackApp);
                deps.shell.useDefaultTheme();
                afterIdentityChange();
            }
            QWidget *shown = rootNavigatorKey().currentContext();
            co_await tunnelOf(shown ? readStore<UserModel>(shown) : nullptr).switchOff();
        }
        // Looked up afresh, since the page may have been replaced during the awaits above.
        QWidget *root = rootNavigatorKey().currentContext();
        UserModel *user = root ? readStore<UserModel>(root) : nullptr;
        auto &locator = ServiceLocator::instance();
        // Cleared before the refreshes below, so that replies cached before the host changed do
        // not outlive it.
        if (locator.isReady<ApiClient>())
            locator.get<ApiClient>()->clearApiCaches();
        co_await deps.config.refresh();
        if (AppIdentity::app() != appBefore) {
            // The secure values live under a service named after the app id: the store is replaced.
            locator.replaceSingleton<SecureStore>(
                std::make_shared<SecureStore>(secureServiceName(AppIdentity::app())));
            co_await removePreference(QStringLiteral("app"));
        }
        std::vector<QCoro::Task<>> waits;
        // A QCoro task starts running when it is called, so the translations load alongside the
        // session steps and are only joined further down.
        waits.push_back(LocaleModel::instance().refreshTranslations());
        std::optional<User> snapshot;
        if (user) {
            snapshot = co_await user->loadStoredSession();
            if (user->isSignedIn()) {
                RefreshUserOptions refresh;
                refresh.checkSession = false;
                const QPointer<UserModel> guarded(user);
                // A dropped status leaves the session as it was.
                auto refreshing = settled(user->refreshUserStatus(std::move(refresh)));
                const auto refreshed = co_await refreshing;
                // Three outcomes: a status notes the admin role; a refusal from a confirmed host
                // drops the snapshot, which signs the user out below; any other failure, such as a
                // lost connection, keeps the session.
                if (refreshed.value && guarded)
                    noteAdminRoleConfirmed(guarded->isAdmin());
                else if (refreshed.failure && HostRegistry::instance().hostConfirmed() &&
                         isInvalidSession(refreshed.failure))
                    snapshot.reset();
                if (!snapshot && user->isSignedIn()) {
                    SignOutOptions signOut;
                    signOut.keepServerToken = true;
                    co_await user->signOut(std::move(signOut));
                }
            }
            // The nodes are refreshed for a signed-out user too; the flag says whether at least
            // one second of plan time is left. Accesses need a signed-in user.
            deps.refreshes.refreshNodes(user->remainingPlanTime() >= std::chrono::seconds(1), std::nullopt);
            if (user->isSignedIn())
                waits.push_back(deps.refreshes.refreshAccesses(snapshot ? snapshot->token : QString(), std::nullopt));
        }
        if (brainReset) {
            co_await removePreference(QStringLiteral("hideRouteModeTip"));
            co_await removePreference(QStringLiteral("hideDNSModeTip"));
        }
        // A task that failed rethrows here, which ends the reload through the catch blocks.
        for (auto &wait : waits)
            co_await std::move(wait);
        // Only the overlay goes now. The busy flag stays set until the dialogs below have closed,
        // so no other reacquisition starts behind them.
        deps.shell.dismissLoadingOverlay();

        if (brainReset) {
            // Home is opened in the shell first, then the pages above it on the root navigator are
            // popped until none is left to pop.
            if (QWidget *shell = shellNavigatorKey().currentContext()) {
                openRoute(QString::fromLatin1(kHomeRoute), shell);
                if (Navigator *navigator = rootNavigatorKey().currentState())
                    while (navigator->popPage()) {
                    }
            }
        }
        const bool agreed = isPrivacyPolicyAgreed();
        // A silent run with the consent already given has nothing to show and skips the wait,
        // which can last 60 × 500 ms = 30 s.
        if (!run->silent || !agreed) {
            for (int check = 0; check < kContextChecks && !rootNavigatorKey().currentContext(); ++check)
                co_await QCoro::sleepFor(kContextInterval);
            // Checked again because the wait can also end with no page. The success dialog is
            // awaited, so the consent is asked for only after it has closed.
            if (!run->silent && rootNavigatorKey().currentContext())
                co_await appRootView().showDialog(reloadSuccessDialog(run->mode));
            if (!agreed) {
                co_await QCoro::sleepFor(kPrivacyPause);
                if (QWidget *page = rootNavigatorKey().currentContext()) {
                    const QVariant result = co_await askPrivacyConsent(page, true);
                    acceptPrivacyPolicy(result);
                }
            }
        }
        busyFlag() = false;
        co_return;
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("Host reload failed: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        logCaught(QStringLiteral("Reloading after the host changed"));
    }
    finish(deps.shell);
    // A "host_get" run that failed after its host was confirmed ends without a dialog, since the
    // host itself works; a failed "brain_reset" is reported either way.
    if (!run->silent && (brainReset || !HostRegistry::instance().hostConfirmed()) && run->context)
        co_await appRootView().showDialog(reloadFailedDialog(run->mode));
}

void onReacquireFailed(SplashDependencies deps, std::shared_ptr<Reacquisition> run,
                       const QList<QJsonObject> &failures)
{
    // The flag must be free before the dialog opens: its repair calls reacquireHost again, which
    // would otherwise return at once.
    finish(deps.shell);
    if (!run->silent) {
        HostFailedOptions options;
        options.extraMessage = run->extraMessage;
        detach(showHostFailedDialog(deps, failures, options));
    }
}

DialogRequest hostFailedDialog(const QStringList &messages, bool repairOffered)
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::App;
    request.title = translate(QStringLiteral("host_get_failed_title"));
    request.titleColour = kFailureRed;
    for (const QString &message : messages)
        request.paragraphs.append({message});
    // With the repair on offer the button means "repair", so a close icon is added as the way to
    // refuse; otherwise the button itself just closes the dialog.
    request.buttonLabel = repairOffered
                              ? translate(QStringLiteral("repair_network"))
                              : translateFirst({QStringLiteral("retry_hosts_check"), QStringLiteral("popup_dismiss")});
    request.showCloseIcon = repairOffered;
    return request;
}

QCoro::Task<> reacquireWithMessage(SplashDependencies deps, std::optional<QString> extraMessage)
{
    // The retry uses the default options: not silent and on the current identity. The message
    // travels with the run and is shown only if this attempt fails too.
    ReacquireOptions retry;
    retry.extraMessage = std::move(extraMessage);
    co_await reacquireHost(deps, retry);
}

}  // namespace

bool reacquireBusy() { return busyFlag(); }

QCoro::Task<> reacquireHost(SplashDependencies deps, ReacquireOptions options)
{
    // Nothing is awaited between this test and setting the flag, so two calls on the UI thread
    // cannot both get through.
    if (busyFlag())
        co_return;
    QWidget *context = rootNavigatorKey().currentContext();
    if (!context)
        co_return;
    busyFlag() = true;
    auto run = std::make_shared<Reacquisition>();
    run->context = context;
    run->silent = options.silent;
    run->mode = options.hostGet ? QStringLiteral("host_get") : QStringLiteral("brain_reset");
    run->extraMessage = options.extraMessage;
    try {
        if (!options.silent)
            deps.shell.showLoadingOverlay(context);
        // Withdrawn before the search, because the reload and the retry timer read it to tell
        // whether a host has been found since.
        HostRegistry::instance().setHostConfirmed(false);
        DiscoveryOptions discovery;
        // The callbacks own copies of deps and share the run, as the detached reload may still
        // need both after this coroutine has ended.
        discovery.onHostFound = [deps, run] { detach(reloadAfterHost(deps, run)); };
        discovery.onAllFailed = [deps, run](const QList<QJsonObject> &failures) {
            onReacquireFailed(deps, run, failures);
        };
        co_await discoverHosts(std::move(discovery));
    } catch (...) {
        // Discovery never raises; should it, the flag must not stay set for good.
        logCaught(QStringLiteral("Reacquiring a host"));
        finish(deps.shell);
    }
}

bool isConnectionFailure(const QJsonObject &failure)
{
    static const QStringList connectionCodes{QStringLiteral("7400"), QStringLiteral("7408"), QStringLiteral("6001"),
                                             QStringLiteral("6002"), QStringLiteral("6003")};
    // The code may be a text or a number: "7408" and 7408 both match. A failure without an error
    // object or code gives an empty text and does not match.
    const QJsonObject error = failure.value(QLatin1String("error")).toObject();
    const QJsonValue code = error.value(QLatin1String("error_code"));
    return connectionCodes.contains(code.isString() ? code.toString() : code.toVariant().toString());
}

QCoro::Task<> showHostFailedDialog(SplashDependencies deps, QList<QJsonObject> failures, HostFailedOptions options)
{
    if (failures.isEmpty())
        co_return;
    QStringList messages;
    bool connectionFailure = false;
    for (const QJsonObject &failure : failures) {
        messages.append(failure.value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString());
        connectionFailure = connectionFailure || isConnectionFailure(failure);
    }
    // One connection failure among several is enough to offer the repair.
    const bool repairOffered = connectionFailure && VpnController::helperMode();
    if (options.extraMessage && !options.extraMessage->isEmpty())
        messages.append(*options.extraMessage);

    // Once a network appears the dialog is dropped for good, even if the silent retry finds no
    // host. The device is registered afterwards because the start may have had no host to register
    // with.
    if (options.waitForNetwork && co_await waitForNetwork(10, deps.networkCheckInterval)) {
        ReacquireOptions silent;
        silent.silent = true;
        co_await reacquireHost(deps, silent);
        auto &locator = ServiceLocator::instance();
        if (locator.isReady<ApiClient>())
            co_await registerDevice(locator.get<ApiClient>());
        co_return;
    }
    QPointer<QWidget> context = rootNavigatorKey().currentContext();
    if (!context)
        co_return;
    const QVariant result = co_await appRootView().showDialog(hostFailedDialog(messages, repairOffered));
    // Going on takes an explicit true from the repair form and a page that survived the dialog. In
    // the form without a repair the button ends here.
    if (!(result.typeId() == QMetaType::Bool && result.toBool()) || !repairOffered || !context)
        co_return;
    // Not a coroutine itself: the task it makes keeps its own copy of what it needs.
    const auto findHostAgain = [deps](std::optional<QString> extraMessage) {
        return reacquireWithMessage(deps, std::move(extraMessage));
    };
    // The repair offer is made in helper mode only, where the controller runs from the start.
    const std::shared_ptr<VpnController> vpn = ServiceLocator::instance().getIfReady<VpnController>();
    if (!vpn) {
        debugLog(QStringLiteral("No tunnel controller to repair the network with"));
        co_await findHostAgain(translate(QStringLiteral("repair_network_fail_msg"), QString()));
        co_return;
    }
    // The controller receives the way to search again as a callback, so it can repair first and
    // pass on a message of its own.
    co_await vpn->onHostFailedRepairChosen(context, result, repairOffered, findHostAgain);
}

QCoro::Task<bool> isNetworkPresent()
{
    auto connectivity = platform::registry().find<platform::Connectivity>();
    if (!connectivity)
        co_return true;
    co_return !connectivity->current().contains(platform::ConnectionKind::None);
}

QCoro::Task<bool> waitForNetwork(int checks, std::chrono::milliseconds interval)
{
    // The pause also follows the last look: 10 checks 2 s apart return false after about 20 s, not
    // 18.
    for (int check = 0; check < checks; ++check) {
        if (co_await isNetworkPresent())
            co_return true;
        co_await QCoro::sleepFor(interval);
    }
    co_return false;
}

void startHostRetryTimer(SplashDependencies deps, QPointer<QTimer> &timer, QObject *owner,
                         std::chrono::milliseconds interval)
{
    // Stopped at once so that it cannot fire again, and deleted later because this may be running
    // inside its own timeout.
    if (timer) {
        timer->stop();
        timer->deleteLater();
        timer = nullptr;
    }
    // With a host confirmed the slot stays empty and no timer is made.
    if (HostRegistry::instance().hostConfirmed())
        return;
    auto *retry = new QTimer(owner);
    retry->setInterval(interval);
    // The first attempt comes one full interval after the start. A tick during a running
    // reacquisition does nothing, as reacquireHost returns on the busy flag. After stopping itself
    // the timer stays in the slot until the next start or its owner's end.
    QObject::connect(retry, &QTimer::timeout, retry, [deps, retry] {
        if (HostRegistry::instance().hostConfirmed()) {
            retry->stop();
            return;
        }
        ReacquireOptions silent;
        silent.silent = true;
        detach(reacquireHost(deps, silent));
    });
    retry->start();
    timer = retry;
}

DialogRequest reloadSuccessDialog(const QString &mode)
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::App;
    request.title = translate(modeKey(mode, "_success_title"), QString());
    request.paragraphs.append({translate(modeKey(mode, "_success_msg"), QString())});
    return request;
}

DialogRequest reloadFailedDialog(const QString &mode)
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::App;
    request.title = translate(modeKey(mode, "_failed_title"), QString());
    request.titleColour = kFailureRed;
    request.paragraphs.append({translate(modeKey(mode, "_failed_msg"), QString())});
    return request;
}

}  // namespace mirrow::app
