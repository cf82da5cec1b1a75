// What the home screen does when the app comes back to the foreground.
#include "home_page_state.h"

#include <qcoro/qcorotimer.h>

#include "api/account/check_in.h"
#include "api/hosts/host_discovery.h"
#include "api/hosts/host_registry.h"
#include "api/session/user_model.h"
#include "config/config_refresh.h"
#include "core/analytics/analytics_service.h"
#include "core/prefs/preferences_store.h"
#include "core/router/router.h"
#include "core/router/store_providers.h"
#include "core/guarded_scope.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

// At most one resume-triggered access check this often.
constexpr auto kAccessRecheckGuard = 1s;
// The popup waits for the window to settle after coming back.
constexpr auto kResumePopupDelay = 300ms;
// A plan that has run out is checked with a fresh status; otherwise one this old will do.
constexpr auto kExpiredUserAge = 15s;
constexpr auto kUserAge = 300s;
constexpr auto kConfigAge = 60s;

// "2024-05-01 08:09:10.123Z", with three more digits when the time has microseconds (never in Qt).
QString launchTimeText(const QDateTime &nowUtc)
{
    // The Z is plain text and nothing is converted, so the caller must pass a UTC time.
    return nowUtc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char('Z');
}

// A popup over the home route counts as covering it; without a root navigator there are none to
// find.
bool homeIsTopRoute(const RootView &screen)
{
    Router *router = screen.router();
    if (!router || router->currentState().name != QLatin1String("home"))
        return false;
    Navigator *root = router->rootNavigator();
    return !root || root->popups().isEmpty();
}

}  // namespace

// The steps run in order, each wait holding back those after it: ad flag and launch time, tunnel
// status, host, account and config, then the popup. Members can change during a wait, so they are
// read again after it.
QCoro::Task<> HomePageState::handleResume()
{
    auto self = shared_from_this();
    if (std::shared_ptr<PreferencesStore> preferences = m_preferences) {
        const QString adKey = QStringLiteral("lastInterstitialAdOpened");
        // A stored true skips the ad once: it is set back to false, so the next resume shows one
        // again.
        if (preferences->prefsGetBool(adKey) != true)
            m_deps.regionAds.showRegionAd(QStringLiteral("wakeup"));
        else
            co_await preferences->prefsSetBool(adKey, false);
        const QString launchKey = QStringLiteral("appLaunchTime");
        const QString launchTime = launchTimeText(QDateTime::currentDateTimeUtc());
        co_await preferences->prefsSetString(launchKey, launchTime);
    }
    if (m_vpn) {
        QCoro::Task<> status = m_vpn->refreshStatus(true, std::nullopt, true);
        // With a packet tunnel the refresh is awaited, because tunneled() is read right after it;
        // otherwise nothing here depends on the result.
        if (VpnController::packetTunnelPresent()) {
            co_await std::move(status);
            if (!m_vpn->tunneled() && !m_accessRecheckPending) {
                // Set before the wait and cleared one second after it ends, so if loadAccess()
                // takes 2 s, other resumes skip the check for about 3 s.
                m_accessRecheckPending = true;
                co_await m_vpn->loadAccess();
                QTimer::singleShot(kAccessRecheckGuard, this, [this] { m_accessRecheckPending = false; });
            }
        } else {
            detach(std::move(status));
        }
    }
    const bool popupWasShowing = m_homePopupShowing;
    // Taken before reacquireSilently(), so a resume that began without a confirmed host skips the
    // account and config refresh even if one is found.
    const bool hostWasConfirmed = HostRegistry::instance().hostConfirmed();
    if (!hostWasConfirmed)
        co_await m_deps.host.reacquireSilently();
    detach(logAnalyticsEvent(QStringLiteral("app_open")));
    if (!mounted())
        co_return;
    if (hostWasConfirmed) {
        // The model can be destroyed during any of the waits below, so it is held weakly and
        // tested again before each later use.
        QPointer<UserModel> model = users();
        if (model) {
            // Under one second left counts as over: at 999 ms the tunnel is switched off and the
            // status may be at most 15 s old.
            const bool planOver = model->remainingPlanTime() < 1s;
            if (m_vpn && m_vpn->tunneled() && planOver)
                co_await m_vpn->turnOff();
            if (model && model->isSignedIn()) {
                RefreshUserOptions options;
                options.maxAge = planOver ? kExpiredUserAge : kUserAge;
                co_await model->refreshUser(options);
            }
        }
        RefreshConfigOptions config;
        config.maxAge = kConfigAge;
        co_await m_deps.config.refresh(config);
        const std::optional<QDateTime> refetch = nextCheckInRefetchTime();
        if (model && refetch && QDateTime::currentDateTime() > *refetch)
            co_await refreshCheckInStatus(*model);
    }
    if (!mounted())
        co_return;
    if (!popupWasShowing && homeIsTopRoute(m_deps.root))
        later(kResumePopupDelay, [self] { detach(self->showHomePopup()); });
    recheckHosts();
    m_deps.host.startRetryTimer(m_hostRetryTimer, this);
}

}  // namespace mirrow::app
