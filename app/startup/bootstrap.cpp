#include "bootstrap.h"
#include "home_wiring.h"

#include <QRegularExpression>
#include <QSize>
#include <QTimer>
#include <chrono>

#include "api/api_client.h"
#include "app_wiring.h"
#include "background_wiring.h"
#include "api/hosts/host_registry.h"
#include "api/session/invalid_session.h"
#include "async/timeout.h"
#include "background/background_ports.h"
#include "background/background_scheduler.h"
#include "core/identity/app_identity.h"
#include "core/analytics/analytics_service.h"
#include "core/app_engine.h"
#include "engine_view.h"
#include "core/app_error.h"
#include "core/boot_stage.h"
#include "config/config_services.h"
#include "config_wiring.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/identity/device_context.h"
#include "core/identity/launch_params.h"
#include "core/logs/app_log.h"
#include "core/logs/caught.h"
#include "core/notifications/notification_start.h"
#include "core/prefs/preferences_store.h"
#include "core/prefs/privacy_agreement.h"
#include "core/service_locator.h"
#include "first_frame.h"
#include "platform/platform_registry.h"
#include "platform/window_manager.h"
#include "memory_release.h"
#include "splash/splash_road.h"
#include "store_wiring.h"
#include "traced.h"
#include "ui/shell/skin/assets.h"
#include "ui/navigator_root_view.h"
#include "ui/loading/loading_page.h"
#include "ui/root_app.h"
#include "ui/shell/error_screen.h"
#include "session_wiring.h"
#include "vpn/context_tunnel.h"
#include "vpn/tray_controller.h"
#include "vpn/vpn_controller.h"
#include "vpn/vpn_wiring.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

// A clipboard read that hangs must not hold up the start for longer than this.
constexpr auto kLaunchParamsLimit = 2s;
// The window is fixed at this logical size.
constexpr QSize kWindowSize(420, 720);
// The vault's first read waits at most this long for the loading page's first frame: a window that is shown
// but not drawn must not hold the start up.
constexpr auto kVaultWaitForFrame = std::chrono::milliseconds(250);

QCoro::Task<> startNotifications()
{
    co_await initNotifications(appRootView());
    handleNotificationLaunch(appRootView());
}

QCoro::Task<> setUpTrayAndWindow()
{
    trayController().setUpTray(appRootView(), contextTunnel(), skinAssets());
    auto window = platform::require<platform::WindowManager>();
    co_await window->setSize(kWindowSize);
    window->setMinimumSize(kWindowSize);
    window->setMaximumSize(kWindowSize);
}

// The loading page the window shows while the stages run, from its first frame on: the helper, the clipboard or
// the window manager may take long to answer, and the window must never be missing or empty meanwhile. It
// needs the preferences (the install source and the theme it shows, read from them once and kept), so it
// comes once they are read, which touches nothing outside this machine's files. It starts no splash road: the
// root view's own loading page, with the same look, takes its place and starts it. True when it is shown.
QCoro::Task<bool> showLoadingPage()
{
    bool preferencesRead = false;
    try {
        co_await ServiceLocator::instance().ready<PreferencesStore>();
        preferencesRead = true;
    } catch (...) {
        // The core services' own wait reports the failure.
    }
    if (!preferencesRead)
        co_return false;
    QCoro::Task<> drawing = drawSplashPicturesAhead();
    co_await std::move(drawing);
    engine::EngineView *view = AppEngine::view();
    if (!view || view->rootWidget())
        co_return false;
    AppEngine::showRoot(new LoadingPage(view, SplashRoadStart::Never));
    co_return true;
}

// Opens the secure vault to the start once the loading page's first frame is up (or at once when no frame is
// coming: no page, a window not shown or minimised; at the latest after kVaultWaitForFrame).
void openVaultAfterLoadingFrame(bool pageShown, AsyncEvent vaultMayOpen)
{
    const engine::EngineView *view = AppEngine::view();
    const QWidget *window = view ? view->window() : nullptr;
    if (!pageShown || !window || !window->isVisible() || window->isMinimized()) {
        vaultMayOpen.set();
        return;
    }
    engine::afterFirstFrame([vaultMayOpen]() mutable { vaultMayOpen.set(); });
    QTimer::singleShot(kVaultWaitForFrame, [vaultMayOpen]() mutable { vaultMayOpen.set(); });
}

QCoro::Task<> runStages()
{
    auto &locator = ServiceLocator::instance();

    // Step 1: orientation and system-bar requests have no effect on the desktop.
    BootStage::set(BootPoint::Begun);
    // The loading page goes up as soon as the preferences are read, while the rest of the core services
    // start; they read the secure vault first after its first frame.
    AsyncEvent vaultMayOpen;
    QCoro::Task<> coreServices = traced(initCoreServices(ServicesContext::Ui, uiConfigRefresh(), vaultMayOpen));
    bool pageShown = false;
    try {
        pageShown = co_await showLoadingPage();
    } catch (...) {
        vaultMayOpen.set();
        throw;
    }
    openVaultAfterLoadingFrame(pageShown, vaultMayOpen);
    co_await std::move(coreServices);
    co_await logStep(BootPoint::CoreServicesSetUp);
    // The working host lists start as copies of the saved ones: load them before any request reads them.
    co_await traced(loadSavedHostLists());

    auto window = platform::require<platform::WindowManager>();
    co_await traced(window->ensureInitialized());
    co_await logStep(BootPoint::WindowReady);
    BootStage::set(BootPoint::WindowReady);
    AsyncEvent localeReady = LocaleModel::instance().ready();
    installConfigReaders(LocaleModel::instance(), locator.get<ApiClient>(), uiConfigRefresh());

    BootStage::set(BootPoint::LaunchParameters);
    std::exception_ptr captureFailure;
    try {
        co_await withTimeout(captureLaunchParams(), kLaunchParamsLimit);
    } catch (...) {
        captureFailure = std::current_exception();
    }
    if (captureFailure) {
        co_await reportStartupError(captureFailure);
        BootStage::set(BootPoint::LaunchParametersMissed);
    } else {
        co_await logStep(BootPoint::LaunchParametersCaptured);
        BootStage::set(BootPoint::LaunchParametersCaptured);
    }

    co_await logStep(BootPoint::ServicesSetUp);
    BootStage::set(BootPoint::ServicesSetUp);
    debugLog(QStringLiteral("Service set up"));
    applyInstallSource();

    auto vpn = locator.get<VpnController>();
    if (isPrivacyPolicyAgreed() || VpnController::helperMode()) {
        debugLog(QStringLiteral("VPN access request"));
        co_await traced(vpn->loadAccess());
    }

    debugLog(QStringLiteral("App context setup"));
    co_await traced(setupDeviceContext(vpn.get()));
    debugLog(QStringLiteral("App context initialized"));

    co_await traced(vpn->initTunnel());

    co_await logStep(BootPoint::TunnelStatus);
    BootStage::set(BootPoint::TunnelStatus);
    co_await traced(vpn->refreshStatus(false, vpn->tunneled(), true));

    debugLog(QStringLiteral("Tunnel Init"));
    // Not waited for: the notifications come up beside the rest of the start.
    detach(startNotifications());

    std::exception_ptr windowFailure;
    try {
        co_await setUpTrayAndWindow();
    } catch (...) {
        windowFailure = std::current_exception();
    }
    if (windowFailure)
        co_await reportStartupError(windowFailure);
    debugLog(QStringLiteral("Window set up"));

    co_await localeReady;
    co_await logStep(BootPoint::WindowSetUp);
    BootStage::set(BootPoint::WindowSetUp);

    installAppWiring();
    QCoro::Task<> drawing = drawSplashPicturesAhead();
    co_await std::move(drawing);
    // Built inside the view it is shown in: built apart and moved in, its whole tree would be styled twice.
    auto *root = new RootApp(uiRootDependencies(), AppEngine::view(), StyleSheetTiming::AfterFirstFrame);
    connectRootStores(*root);
    releaseFreedMemoryAfterNavigation(root->router());
    AppEngine::showRoot(root);
    // While the program runs, the background job checks now and then whether the configuration is due.
    new BackgroundScheduler(runBackgroundJobInThisContext, root, BackgroundScheduler::configuredPeriod());
    QObject::connect(root, &QObject::destroyed, [] { removePortNameMapping(AppIdentity::backgroundPortName()); });
    BootStage::set(BootPoint::RootShown);
    co_await logStep(BootPoint::RootShown);
    // The configuration's refresh timer starts once the root view is painted; the splash applies the stored
    // configuration and fetches the first one.
    engine::afterFirstFrame([] { startRemoteConfig(uiConfigRefresh()); });
}

}  // namespace

QCoro::Task<> reportStartupError(std::exception_ptr error, std::optional<QString> eventName)
{
    try {
        const QString text = errorText(error);
        debugLog(text);
        co_await logToFile(text);
        if (eventName)
            logAnalyticsEvent(*eventName, {{"reason", text}});
    } catch (...) {
        // Reporting an error must never raise one.
        logCaught(QStringLiteral("Reporting a start-up error"));
    }
}

QString shortenStackFrame(const QString &location)
{
    const QStringList parts = location.split(QLatin1Char(':'));
    if (parts.size() < 3)
        return location;
    QString name = parts[0];
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    static const QRegularExpression kNonLetters(QStringLiteral("[^A-Za-z]+"));
    QString initials;
    for (const QString &piece : name.split(kNonLetters, Qt::SkipEmptyParts))
        initials.append(piece.front());
    return initials + QLatin1Char(':') + parts[1] + QLatin1Char(':') + parts[2];
}

QString crashText(std::exception_ptr error)
{
    QString shortStack;
    try {
        QStringList frames;
        for (const TraceFrame &frame : errorTrace(error))
            frames.append(shortenStackFrame(frame.text()));
        shortStack = frames.join(QStringLiteral(", "));
    } catch (...) {
        logCaught(QStringLiteral("Reading the error's short stack"));
        shortStack.clear();
    }
    return shortStack + QStringLiteral(": ") + errorText(error);
}

QCoro::Task<> bootstrapApp()
{
    std::exception_ptr failure;
    try {
        co_await runStages();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    co_await reportStartupError(failure, QStringLiteral("error_app_init"));
    AppEngine::showRoot(new ErrorScreen(crashText(failure)));
}

}  // namespace mirrow::app
