#include "api/api_client.h"
#include "api/hosts/host_registry.h"
#include "background/main_thread_secure_storage.h"
#include "bootstrap.h"
#include "core/analytics/analytics_service.h"
#include "core/boot_stage.h"
#include "config/config_services.h"
#include "core/identity/app_identity.h"
#include "core/logs/app_log.h"
#include "core/logs/caught.h"
#include "core/logs/log_shipping_agent.h"
#include "core/prefs/preferences_registration.h"
#include "core/prefs/preferences_store.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "core/services.h"
#include "platform/folder_paths.h"
#include "platform/package_info.h"
#include "platform/platform_registry.h"
#include "traced.h"
#include "vpn/vpn_channel.h"
#include "ui/shell/dialogs/kit_vpn_presenter.h"
#include "vpn/vpn_controller.h"
#include "vpn/vpn_wiring.h"

namespace mirrow::app {
namespace {

template <typename T>
void watchReadiness(BootPoint point)
{
    auto watcher = [](BootPoint ready) -> QCoro::Task<> {
        try {
            co_await ServiceLocator::instance().ready<T>();
        } catch (...) {
            // The bootstrap's own readiness wait reports the failure.
            logCaught(QStringLiteral("Waiting for the core services' readiness"));
            co_return;
        }
        co_await logStep(ready);
    };
    watcher(point);
}

void lookUpSupportFolder()
{
    if (!AppGlobals::supportFolderPath().isEmpty())
        return;
    try {
        if (auto paths = platform::registry().find<platform::FolderPaths>())
            AppGlobals::supportFolderPath() = paths->applicationSupport();
    } catch (...) {
        // Without it the log file and the clean-up work without a folder.
        logCaught(QStringLiteral("Looking up the support folder"));
    }
}

// One process ships one log: the UI context's agent. Its token is the first item a start reads from the
// secure vault, and opening the vault (deriving its key, decrypting the file through libcrypto) waits for
// `vaultMayOpen`.
QCoro::Task<std::shared_ptr<LogShippingAgent>> startLogShippingAgent(std::optional<AsyncEvent> vaultMayOpen)
{
    if (vaultMayOpen)
        co_await *vaultMayOpen;
    // Never fails: without a token nothing is shipped.
    co_await startLogShipping();
    // Its construction obtains the controller, creating it when nothing has yet.
    ServiceLocator::instance().get<VpnController>();
    co_return std::make_shared<LogShippingAgent>();
}

}  // namespace

QCoro::Task<> initCoreServices(ServicesContext context, ConfigRefresh config, std::optional<AsyncEvent> vaultMayOpen)
{
    const bool ui = context == ServicesContext::Ui;
    // The boot stage is the UI context's: its crash screen shows how far the program's own start got.
    const auto stage = [ui](BootPoint point) {
        if (ui)
            BootStage::set(point);
    };
    auto &locator = ServiceLocator::instance();
    if (ui)
        lookUpSupportFolder();

    stage(BootPoint::LogOpening);
    // Set up once per process: a later call (a background job's) keeps the open file and appends to it.
    AppLog::open(AppGlobals::supportFolderPath());
    if (ui) {
        co_await logStep(BootPoint::ProductionLogHeader);
        debugLog(QStringLiteral("----------DEBUG LOGS----------"));
        co_await logStep(BootPoint::LogOpened);
    } else {
        debugLog(QStringLiteral("[BackgroundFetch] starting the job's own services"));
    }

    co_await traced(registerPreferences());

    if (ui)
        co_await logStep(BootPoint::PackageInformation);
    stage(BootPoint::PackageInformation);
    locator.registerSingletonAsync<PackageInformation>([]() -> QCoro::Task<std::shared_ptr<PackageInformation>> {
        auto info = platform::require<platform::PackageInfo>();
        co_return std::make_shared<PackageInformation>(PackageInformation{info->info()});
    });

    stage(BootPoint::ApiClient);
    auto api = std::make_shared<ApiClient>();
    api->initFields();
    locator.registerSingleton<ApiClient>(api);
    installConfigRefresher(api, config);

    stage(BootPoint::Analytics);
    locator.registerSingletonAsync<AnalyticsService>(
        [ui]() -> QCoro::Task<std::shared_ptr<AnalyticsService>> {
            // Never fails: without the platform the service keeps its bookkeeping and drops events. The
            // platform is the process's, started by the UI context.
            if (ui)
                co_await initAnalyticsPlatform();
            co_return std::make_shared<AnalyticsService>();
        },
        {serviceKey<PackageInformation>()});

    if (ui) {
        stage(BootPoint::VpnController);
        locator.registerSingletonWithDependencies<VpnController>(
            [] {
                auto vpn = std::make_shared<VpnController>(
                    VpnDependencies{VpnChannelProvider::get(), activeNodeChoice(), kitVpnPresenter()});
                // The host probes read the tunnel through its interface: whether an answer came through it.
                HostRegistry::instance().setTunnel(vpn);
                return vpn;
            },
            {serviceKey<PreferencesStore>()});
    }

    stage(BootPoint::SecureStorage);
    locator.registerSingletonWithDependencies<SecureStore>(
        [ui] {
            // The platform's storage serves the main thread; a background context hands its operations there.
            std::shared_ptr<platform::SecureStorage> backend;
            if (!ui)
                if (auto storage = platform::registry().find<platform::SecureStorage>())
                    backend = std::make_shared<MainThreadSecureStorage>(std::move(storage));
            return std::make_shared<SecureStore>(secureServiceName(AppIdentity::app()), std::move(backend));
        },
        {serviceKey<PreferencesStore>()});
    if (ui) {
        locator.registerSingletonAsync<LogShippingAgent>(
            [vaultMayOpen] { return startLogShippingAgent(vaultMayOpen); }, {serviceKey<SecureStore>()});

        watchReadiness<PreferencesStore>(BootPoint::PreferencesReady);
        watchReadiness<PackageInformation>(BootPoint::PackageInformationReady);
        watchReadiness<AnalyticsService>(BootPoint::AnalyticsReady);
        watchReadiness<SecureStore>(BootPoint::SecureStorageReady);
        watchReadiness<LogShippingAgent>(BootPoint::LogShippingReady);
    }

    co_await traced(locator.allReady());
    if (ui)
        co_await logStep(BootPoint::CoreServicesReady);
    stage(BootPoint::CoreServicesReady);
}

}  // namespace mirrow::app
