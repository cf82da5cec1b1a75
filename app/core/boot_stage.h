#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// The points a start passes, in the order it passes them. Each records a stage (the number the crash screen
// shows: the last stage reached), a marker (a line of the production log, logs.txt), or both; where a point
// has both, the marker is written first unless its entry says otherwise. Support reads both from users' logs
// and screens, and tests check them, so a point keeps its stage and its marker: a new point takes a number
// and a text of its own. The stages are not in numeric order where a start takes one of two ways.
enum class BootPoint : std::size_t {
    Begun,
    LogOpening,
    ProductionLogHeader,
    LogOpened,
    PreferencesRegistered,
    PreferencesAwaitedAgain,
    PreferencesReadyAgain,
    PreferencesReloaded,
    PackageInformation,
    ApiClient,
    Analytics,
    VpnController,
    SecureStorage,
    PreferencesReady,
    PackageInformationReady,
    AnalyticsReady,
    SecureStorageReady,
    LogShippingReady,
    CoreServicesReady,
    CoreServicesSetUp,
    WindowReady,
    LaunchParameters,
    LaunchParametersNotPercentEncoded,
    LaunchParametersRead,
    LaunchParametersParsing,
    LaunchParametersStored,
    LaunchParametersFailed,
    LaunchParametersCaptured,
    LaunchParametersMissed,
    ServicesSetUp,
    AccessAsked,
    AccessAnswered,
    TunnelInit,
    TunnelStatus,
    WindowSetUp,
    RootShown,
};

struct BootPointRecord {
    BootPoint point;
    std::optional<double> stage;
    std::string_view marker;
};

inline constexpr std::array kBootPoints{
    // app/startup/bootstrap.cpp: the bootstrap has begun; the core services are registered next.
    BootPointRecord{BootPoint::Begun, 1.0, {}},
    // app/startup/init_core_services.cpp: the support folder is known and the log file is being opened.
    BootPointRecord{BootPoint::LogOpening, 2.0, {}},
    // The first line of a run's production log (the debug log gets its own header beside it).
    BootPointRecord{BootPoint::ProductionLogHeader, {}, "----------PROD LOGS----------"},
    // Both logs are open; the preference store is registered next.
    BootPointRecord{BootPoint::LogOpened, {}, "SDpgc"},
    // app/core/prefs/preferences_registration.cpp: the preference store is registered; it loads beside the
    // rest of the core services.
    BootPointRecord{BootPoint::PreferencesRegistered, 3.0, {}},
    // A store registered by an earlier start in this context is awaited instead of registered again.
    BootPointRecord{BootPoint::PreferencesAwaitedAgain, 4.0, {}},
    // That store is ready; its values are read again from the file.
    BootPointRecord{BootPoint::PreferencesReadyAgain, 5.0, "Ir:S"},
    // Its values have been read again.
    BootPointRecord{BootPoint::PreferencesReloaded, 6.0, "Irc:S"},
    // app/startup/init_core_services.cpp: the preferences are done; the package information is registered.
    BootPointRecord{BootPoint::PackageInformation, 7.0, "RSc"},
    // The service client is made and its common fields set.
    BootPointRecord{BootPoint::ApiClient, 7.1, {}},
    // The analytics service is registered (ready once its platform is).
    BootPointRecord{BootPoint::Analytics, 7.2, {}},
    // The VPN controller is registered, and as the tunnel state the lower layers read.
    BootPointRecord{BootPoint::VpnController, 7.3, {}},
    // The secure store and the log shipping agent are registered.
    BootPointRecord{BootPoint::SecureStorage, 8.0, {}},
    // Readiness lines: each is written when its service becomes ready, so they interleave with the rest.
    BootPointRecord{BootPoint::PreferencesReady, {}, "ir PS"},
    BootPointRecord{BootPoint::PackageInformationReady, {}, "ir PI"},
    BootPointRecord{BootPoint::AnalyticsReady, {}, "ir A"},
    BootPointRecord{BootPoint::SecureStorageReady, {}, "ir FSS"},
    BootPointRecord{BootPoint::LogShippingReady, {}, "ir NRA"},
    // Every core service is ready.
    BootPointRecord{BootPoint::CoreServicesReady, 9.0, "Iarc"},
    // app/startup/bootstrap.cpp: back from the core services; the saved host lists load and the window
    // is readied next (the stage stays 9.0).
    BootPointRecord{BootPoint::CoreServicesSetUp, {}, "Ssc"},
    // The window is ready; the configuration's readers and the invalid-session handlers are installed.
    BootPointRecord{BootPoint::WindowReady, 9.5, "WI"},
    // The launch parameters are read from the clipboard, within a time limit.
    BootPointRecord{BootPoint::LaunchParameters, 10.0, {}},
    // app/core/identity/launch_params.cpp: the clipboard's text is not valid percent-encoding (logged in
    // words; the reading goes on).
    BootPointRecord{BootPoint::LaunchParametersNotPercentEncoded, 11.0, {}},
    // The clipboard's text is read.
    BootPointRecord{BootPoint::LaunchParametersRead, {}, "Tlfcs"},
    // It is parsed into the launch parameters next.
    BootPointRecord{BootPoint::LaunchParametersParsing, 12.0, "Tlfcc"},
    // The launch parameters are stored.
    BootPointRecord{BootPoint::LaunchParametersStored, 13.0, {}},
    // Reading or parsing them raised (logged in words); the start goes on without them.
    BootPointRecord{BootPoint::LaunchParametersFailed, 14.0, {}},
    // app/startup/bootstrap.cpp: the reading ended within its limit.
    BootPointRecord{BootPoint::LaunchParametersCaptured, 15.0, "GCdic"},
    // The reading timed out or failed (reported); the start goes on.
    BootPointRecord{BootPoint::LaunchParametersMissed, 16.0, {}},
    // The services are set up and the install source applied; the VPN access and the device context next.
    BootPointRecord{BootPoint::ServicesSetUp, 23.0, "Brc"},
    // app/vpn/vpn_host_calls.cpp: "access" is asked of the host (after the privacy consent, or in helper mode).
    BootPointRecord{BootPoint::AccessAsked, 24.0, {}},
    // The host answered "access".
    BootPointRecord{BootPoint::AccessAnswered, 25.0, {}},
    // "init" is sent to the host with the device's description.
    BootPointRecord{BootPoint::TunnelInit, 26.0, {}},
    // app/startup/bootstrap.cpp: the device context is set up and the tunnel readied; its status is asked next.
    BootPointRecord{BootPoint::TunnelStatus, 30.0, "acsacfes"},
    // The tray and the window are set up and the translations ready; the root view is built next.
    BootPointRecord{BootPoint::WindowSetUp, 31.0, "Str()"},
    // The root view is shown: the stage is set first, then the marker written. The remote configuration
    // starts after its first frame.
    BootPointRecord{BootPoint::RootShown, 32.0, "r()e"},
};

constexpr const BootPointRecord &bootPointRecord(BootPoint point)
{
    return kBootPoints[static_cast<std::size_t>(point)];
}

// The table is indexed by the point: its rows stay in the enum's order.
constexpr bool bootPointsInOrder()
{
    for (std::size_t i = 0; i < kBootPoints.size(); ++i)
        if (static_cast<std::size_t>(kBootPoints[i].point) != i)
            return false;
    return kBootPoints.size() == static_cast<std::size_t>(BootPoint::RootShown) + 1;
}
static_assert(bootPointsInOrder(), "kBootPoints lists every BootPoint once, in the enum's order");

// A stage or a marker names one point only, so a log or a crash screen reads one way.
constexpr bool bootPointsDistinct()
{
    for (std::size_t i = 0; i < kBootPoints.size(); ++i) {
        if (!kBootPoints[i].stage && kBootPoints[i].marker.empty())
            return false;
        for (std::size_t j = i + 1; j < kBootPoints.size(); ++j) {
            if (kBootPoints[i].stage && kBootPoints[i].stage == kBootPoints[j].stage)
                return false;
            if (!kBootPoints[i].marker.empty() && kBootPoints[i].marker == kBootPoints[j].marker)
                return false;
        }
    }
    return true;
}
static_assert(bootPointsDistinct(), "every BootPoint records something, and no two share a stage or a marker");

// The point's line in the production log; empty for a point without a marker.
QString bootMarker(BootPoint point);

// Writes the point's marker to the production log.
QCoro::Task<> logStep(BootPoint point);

// The last stage reached; the crash screen shows it.
class BootStage {
public:
    // Records the point's stage. A point with a marker only is no stage: debug builds stop on it, others keep
    // the stage as it is.
    static void set(BootPoint point);
    static std::optional<double> value();
    // Decimal form with at least one digit after the point: 9.5, 24.0; empty while unset.
    static QString text();
    static void reset();
};

// App-wide values fixed at start.
struct AppGlobals {
    // "--lang=" chose this language ("en" or "zh_hans").
    static std::optional<QString> &forcedLanguage();
    // The application-support folder, looked up once; empty while unknown.
    static QString &supportFolderPath();
};

}  // namespace mirrow::app
