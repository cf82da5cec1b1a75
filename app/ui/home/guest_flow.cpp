// The guest trial on the home screen: when it is offered, the guest sign-in and what follows it.
#include "home_page_state.h"

#include "api/session/user_model.h"
#include "config/config_refresh.h"
#include "core/analytics/analytics_service.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/values/server_values.h"
#include "core/prefs/preferences_store.h"
#include "core/router/store_providers.h"
#include "guest_dialogs.h"
#include "api/session/flow_failure.h"
#include "guest_session.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/region_test/region_test.h"

namespace mirrow::app {
namespace {

// Reads the configuration anew on each call, so a flag asked for after a refresh gives the
// refreshed value. A missing key goes to parseFlag as an invalid QVariant.
bool configFlag(const char *key)
{
    const std::optional<QString> value = RemoteConfig::instance().value(QString::fromLatin1(key));
    return parseFlag(value ? QVariant(*value) : QVariant());
}

// The parameters are taken by value so that they live in the coroutine's frame after the caller
// has detached it and returned. If the page dies meanwhile, the pointer turns null and
// routeSignUpResult does nothing.
QCoro::Task<> routeAnswer(AsyncResult<QVariant> answer, QPointer<QWidget> context)
{
    const QVariant result = co_await answer;
    routeSignUpResult(context, result);
}

}  // namespace

QCoro::Task<> HomePageState::startGuestFlow(bool fromConnectButton)
{
    // Keeps this object alive across the waits. The page can still go away, which is why mounted()
    // is asked again after them.
    auto self = shared_from_this();
    bool status = configFlag("guest_mode_status");
    // The refresh is only worth its wait when the trial seems to be on; the flag is then read
    // again, as the refresh may have turned it off.
    if (status && mounted()) {
        LoadingOverlayController overlay;
        showLoadingOverlay(overlay, m_page);
        co_await m_deps.config.refresh();
        dismissLoadingOverlay(overlay);
        status = configFlag("guest_mode_status");
    }
    const bool repeat = configFlag("guest_mode_repeat_status");
    const bool used = m_preferences && m_preferences->prefsGetBool(QStringLiteral("guest")).value_or(false);
    if (!mounted())
        co_return;
    // A used trial is offered again only while repeats are allowed: used with repeat off ends
    // here, used with repeat on goes on to the trial dialog. With the status off neither matters.
    if (!status || (used && !repeat)) {
        UserModel *model = users();
        // The status dialog is for a user who exists but is not signed in, with repeats off and
        // outside the connect button. Other cases get the account-required dialog.
        if (!repeat && !fromConnectButton && model && model->user() && !model->isSignedIn()) {
            showGuestStatusDialog();
        } else {
            QCoro::Task<> shown = m_deps.accountRequired.showAccountRequired(m_page);
            co_await std::move(shown);
        }
        co_return;
    }
    const AsyncResult<QVariant> closed = showGuestTrialDialog(m_page);
    const QVariant result = co_await closed;
    if (!mounted())
        co_return;
    if (result.typeId() == QMetaType::QString && result.toString() == QLatin1String("guest"))
        co_await runGuestSignIn(fromConnectButton);
    else
        routeSignUpResult(m_page, result);
}

void HomePageState::showGuestStatusDialog()
{
    if (!mounted())
        return;
    // Detached, so startGuestFlow ends without waiting for the answer.
    detach(routeAnswer(app::showGuestStatusDialog(m_page), m_page));
}

QCoro::Task<> HomePageState::runGuestSignIn(bool fromConnectButton)
{
    auto self = shared_from_this();
    m_deps.regionAds.showRegionAd(QStringLiteral("guest"));
    // An overlay that is not dismissed means a guest sign-in is still running, so a second start
    // is dropped.
    if (!mounted() || (m_guestOverlay && !m_guestOverlay->dismissed()))
        co_return;
    // Asked once more, because the configuration may have changed while the trial dialog was open.
    if (!configFlag("guest_mode_status")) {
        detach(routeAnswer(showGuestModeOffDialog(m_page), m_page));
        co_return;
    }
    m_guestOverlay = LoadingOverlayController();
    showLoadingOverlay(*m_guestOverlay, m_page);
    UserModel *model = users();
    if (!model) {
        dismissLoadingOverlay(*m_guestOverlay);
        m_guestOverlay.reset();
        co_return;
    }
    std::weak_ptr<HomePageState> weak = self;
    QPointer<UserModel> guarded(model);
    // settled() delivers a thrown error as the `failure` field, so it reaches onGuestSignInFailed
    // instead of leaving this coroutine.
    auto signingIn = settled(guarded->continueAsGuest());
    const auto signedIn = co_await signingIn;
    std::shared_ptr<HomePageState> state = weak.lock();
    if (!state)
        co_return;
    if (signedIn.failure)
        state->onGuestSignInFailed(signedIn.failure);
    else if (signedIn.value)
        detach(state->onGuestSignInSucceeded(fromConnectButton));
}

void HomePageState::onGuestSignInFailed(std::exception_ptr error)
{
    if (m_guestOverlay) {
        dismissLoadingOverlay(*m_guestOverlay);
        m_guestOverlay.reset();
    }
    const std::optional<QString> reason = errorMessageOf(error);
    const GuestFailureText shown = guestFailureText(reason);
    // Stores the same "guest" mark as a success does, so startGuestFlow later sees the trial as
    // used. The store is a parameter and not a capture: the lambda object is gone once the call
    // returns, while parameters stay in the coroutine's frame.
    if (shown.trialUsed && m_preferences)
        detach([](std::shared_ptr<PreferencesStore> preferences) -> QCoro::Task<> {
            const QString key = QStringLiteral("guest");
            co_await preferences->prefsSetBool(key, true);
        }(m_preferences));
    if (mounted())
        detach(routeAnswer(showGuestFailureDialog(m_page, shown.message), m_page));
    // Reports value 0 with the raw reason; a success reports 1.
    detach(logAnalyticsEvent(QStringLiteral("guest_mode"),
                             {{QStringLiteral("value"), 0}, {QStringLiteral("type"), reason.value_or(QString())}}));
}

QCoro::Task<> HomePageState::onGuestSignInSucceeded(bool fromConnectButton)
{
    auto self = shared_from_this();
    QPointer<NodesStore> nodes = m_page ? readStore<NodesStore>(m_page) : nullptr;
    // The node lists come again for the guest, then a free region is chosen.
    QCoro::Task<> refreshed = [](QPointer<NodesStore> store, std::weak_ptr<HomePageState> weak) -> QCoro::Task<> {
        if (!store)
            co_return;
        co_await store->refreshNodes(false, std::nullopt, true);
        if (auto state = weak.lock())
            co_await state->pickFreeRegionAfterGuestTask();
    }(nodes, self);
    if (std::shared_ptr<PreferencesStore> preferences = m_preferences) {
        const QString key = QStringLiteral("guest");
        co_await preferences->prefsSetBool(key, true);
    }
    // The refresh is already under way, since a QCoro task starts when it is called. From the
    // connect button it is awaited, so that the region step is over before toggleConnection()
    // runs; otherwise it goes on in the background.
    if (fromConnectButton)
        co_await std::move(refreshed);
    else
        detach(std::move(refreshed));
    if (m_guestOverlay) {
        dismissLoadingOverlay(*m_guestOverlay);
        m_guestOverlay.reset();
    }
    if (mounted()) {
        if (fromConnectButton)
            detach(toggleConnection());
        else
            detach([](AsyncResult<QVariant> shown) -> QCoro::Task<> { co_await shown; }(showGuestSuccessDialog(m_page)));
    }
    detach(logAnalyticsEvent(QStringLiteral("guest_mode"), {{QStringLiteral("value"), 1}}));
}

void HomePageState::pickFreeRegionAfterGuest() { detach(pickFreeRegionAfterGuestTask()); }

QCoro::Task<> HomePageState::pickFreeRegionAfterGuestTask()
{
    auto self = shared_from_this();
    QPointer<NodesStore> nodes = m_page ? readStore<NodesStore>(m_page) : nullptr;
    // A node already selected is kept, and a running region test is not joined by a second one.
    if (!nodes || nodes->selection() || nodes->regionTestRunning())
        co_return;
    const RegionNodes freeRegions = nodes->enabledNodes().value(QStringLiteral("free"));
    if (freeRegions.isEmpty())
        co_return;
    // The region's name here and its nodes below come from the same first entry, which exists
    // because of the isEmpty() check.
    const QString region = freeRegions.firstKey();
    const QString type = QStringLiteral("free");
    const QList<Node> regionNodes = freeRegions.first();
    co_await testRegion(*nodes, type, region, regionNodes, m_page, true);
}

}  // namespace mirrow::app
