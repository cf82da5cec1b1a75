/*
 * Keeps the home screen in step with the tunnel, the account and the network for one visit. init()
 * wires the listeners and takes the starting values, and dispose() undoes the wiring. Controller
 * changes arrive in onVpnChanged(), which compares them with the m_shown copies and emits
 * changed() on a difference. Coroutines hold shared_from_this() across their waits, so the state
 * must be owned by a shared_ptr; subscription and timer callbacks hold a QPointer and check
 * m_disposed instead.
 */
#include "home_page_state.h"

#include <QGuiApplication>

#include <qcoro/qcorotimer.h>

#include "api/hosts/host_registry.h"
#include "api/session/user_model.h"
#include "core/analytics/analytics_service.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "core/prefs/preferences_store.h"
#include "core/router/store_providers.h"
#include "core/service_locator.h"
#include "home_status.h"
#include "platform/platform_registry.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/skin.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/public_ip/public_ip_detector.h"
#include "vpn/tray_controller.h"
#include "vpn/vpn_controller.h"
#include "core/deployment_settings.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

// While the tunnel is up, the account and the tunnel's state are looked at this often.
constexpr auto kStatusInterval = 60s;
// The account refresh of a status tick asks for a status at most this old.
constexpr auto kStatusTickUserAge = 300s;

std::type_index currentSkinType()
{
    const Skin &skin = Skin::current();
    return std::type_index(typeid(skin));
}

QString connectionPictureTemplate(bool global)
{
    // The {{theme}} mark stays in the text for resolveAssetPath(); here only the scope picks the
    // name, connection_global.png or connection.png.
    return QStringLiteral("assets/images/themes/{{theme}}/connection") +
           (global ? QStringLiteral("_global") : QString()) + QStringLiteral(".png");
}

bool isGlobalScope(const VpnController &vpn) { return vpn.routeScope() == QLatin1String("global"); }

}  // namespace

// Members initialise in header order, so m_now has its default clock before m_lastAttemptEnd calls
// it. Declaring them the other way round would call a function not yet constructed.
HomePageState::HomePageState(QWidget *page, HomeDependencies dependencies)
    : m_page(page), m_deps(dependencies), m_steps(new QObject(this)), m_skinType(currentSkinType()),
      m_lastAttemptEnd(m_now())
{
    // A service that is not ready leaves its pointer null, so later uses have to check for it.
    auto &locator = ServiceLocator::instance();
    if (locator.isReady<PreferencesStore>())
        m_preferences = locator.get<PreferencesStore>();
    if (locator.isReady<VpnController>())
        m_vpn = locator.get<VpnController>();
}

HomePageState::~HomePageState() { dispose(); }

// Null once the page is gone, as well as when the view tree has no model.
UserModel *HomePageState::users() const { return m_page ? readStore<UserModel>(m_page) : nullptr; }

bool HomePageState::unverifiedDisconnects() const { return m_vpn && m_vpn->settings().disconnectOnProbeFailure(); }

void HomePageState::later(std::chrono::milliseconds delay, std::function<void()> step)
{
    if (m_disposed)
        return;
    // m_steps is the context object, so deleting it in dispose() cancels the steps still waiting.
    // It is null from then on, hence the check above.
    QTimer::singleShot(delay, m_steps, std::move(step));
}

void HomePageState::init()
{
    UserModel *model = users();
    if (AppIdentity::isStoreBuild() && model && model->isSignedIn())
        subscribePurchaseUpdates();
    if (m_vpn)
        connect(m_vpn.get(), &Listenable::changed, this, &HomePageState::onVpnChanged);
    if (auto connectivity = platform::registry().find<platform::Connectivity>()) {
        QPointer<HomePageState> self(this);
        m_connectivitySubscription = connectivity->subscribe([self](const QList<platform::ConnectionKind> &kinds) {
            if (self && !self->m_disposed)
                self->onConnectivityChanged(kinds);
        });
    }
    if (m_vpn) {
        // The host's own calls (the helper went away) reach the controller from now on.
        m_vpn->listenVpnChannel();
        if (accessRefusalToShow(m_vpn->accessCode()))
            detach(recheckAccessThenShowError());
        // The baseline for onVpnChanged(), which acts on differences from these copies.
        m_shownTunneled = m_vpn->tunneled();
        m_shownConnected = m_vpn->connected();
        m_shownGlobal = isGlobalScope(*m_vpn);
    }
    // Has to follow the copy of the scope above, since the picture's name is built from
    // m_shownGlobal.
    detach(resolveConnectionPicture());
    // A count stored as another kind of value starts again at 0 instead of breaking the screen.
    try {
        m_homeNoticePopupCount =
            m_preferences ? int(m_preferences->prefsGetInt(QStringLiteral("homeNoticePopupCount")).value_or(0)) : 0;
    } catch (const PreferenceKindError &) {
        m_homeNoticePopupCount = 0;
    }
    updateStatusWord();
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, &HomePageState::onAppLifecycleChange);
    }
    // A tunnel that was already up causes no change for onVpnChanged() to see, so its timer is
    // started here.
    if (m_vpn && m_vpn->isConnected())
        startStatusTimer();
    m_deps.host.startRetryTimer(m_hostRetryTimer, this);
}

// Needs m_vpn to be set, as init() checks before the call. The local pointer keeps the controller
// alive during the wait.
QCoro::Task<> HomePageState::recheckAccessThenShowError()
{
    auto self = shared_from_this();
    std::shared_ptr<VpnController> vpn = m_vpn;
    co_await vpn->loadAccess();
    self->showVpnAccessErrorDialog();
}

// Overlapping runs are settled by comparing templates: if the scope went from global to split
// during the wait, the global run stops at the second check and leaves m_picturePending true for
// the split run to clear.
QCoro::Task<> HomePageState::resolveConnectionPicture()
{
    auto self = shared_from_this();
    m_picturePending = true;
    const QString pathTemplate = connectionPictureTemplate(m_shownGlobal);
    const std::optional<QString> path = co_await resolveAssetPath(pathTemplate);
    if (self->m_disposed)
        co_return;
    // A newer scope asked for the other picture meanwhile.
    if (connectionPictureTemplate(self->m_shownGlobal) != pathTemplate)
        co_return;
    // The path may be empty; with m_picturePending false that means there is no picture, not that
    // one is still being looked up.
    self->m_connectionPicture = path;
    self->m_picturePending = false;
    self->rebuild();
}

// Overwrites the stored subscription id, so call it only while none is held; otherwise the earlier
// subscription could no longer be cancelled.
void HomePageState::subscribePurchaseUpdates()
{
    auto store = platform::registry().find<platform::InAppPurchase>();
    if (!store)
        return;
    // A weak pointer, so the subscription does not keep the state alive; the handler gets a shared
    // one for the length of its work.
    QPointer<HomePageState> self(this);
    m_purchaseSubscription = store->subscribe([self](const QList<platform::PurchaseUpdate> &updates) {
        if (!self || self->m_disposed || self->m_purchasePaused)
            return;
        detach(self->m_deps.purchases.handlePurchaseUpdates(self->shared_from_this(), updates));
    });
    m_purchasePaused = false;
}

void HomePageState::cancelPurchaseSubscription()
{
    if (!m_purchaseSubscription)
        return;
    if (auto store = platform::registry().find<platform::InAppPurchase>())
        store->unsubscribe(*m_purchaseSubscription);
    m_purchaseSubscription.reset();
}

// Signing out only pauses the purchase subscription: it stays registered until dispose(), and
// updates arriving meanwhile are dropped by the callback. Signing in again lifts the pause without
// a second subscription.
void HomePageState::dependenciesChanged()
{
    if (m_disposed)
        return;
    UserModel *model = users();
    if (AppIdentity::isStoreBuild()) {
        if (model && model->isSignedIn()) {
            if (!m_purchaseSubscription)
                subscribePurchaseUpdates();
            m_purchasePaused = false;
        } else {
            m_purchasePaused = true;
        }
    }
    dropNodeNotAllowed();
    m_deps.tours.showProductTour(m_page, QStringLiteral("home"));
}

void HomePageState::dropNodeNotAllowed()
{
    if (m_disposed)
        return;
    UserModel *model = users();
    if (!model || !model->user() || model->hasRole(QStringLiteral("admin")))
        return;
    // An empty type counts as "free". So a free user loses a "regular" or "vip" node, a "regular"
    // user loses only a "vip" one, and a "vip" user keeps either.
    const QString sessionType = model->user()->type.isEmpty() ? QStringLiteral("free") : model->user()->type;
    NodesStore *nodes = readStore<NodesStore>(m_page);
    const QString selectedType = nodes && nodes->selection() ? nodes->selection()->type : QString();
    const bool vipOnlyNode = sessionType != QLatin1String("vip") && selectedType == QLatin1String("vip");
    const bool paidNode = sessionType == QLatin1String("free") && selectedType == QLatin1String("regular");
    if (!vipOnlyNode && !paidNode)
        return;
    // The store may be destroyed before the step runs, so it is held weakly and checked again
    // there.
    QPointer<NodesStore> store(nodes);
    later(0ms, [store] {
        if (store)
            detach(store->clearNodeSelection());
    });
}

void HomePageState::afterFirstFrame()
{
    if (m_firstFrameRun || !mounted())
        return;
    m_firstFrameRun = true;
    showExpiryNotice();
    detach(showHomePopup());
    if (m_preferences && (!m_preferences->prefsContainsKey(QStringLiteral("resetChannel")) ||
                          !m_preferences->prefsContainsKey(QStringLiteral("resetSource"))))
        detach(m_deps.startChecks.checkChannelSourceReset());
    detach(m_deps.startChecks.checkForUpdateAutomatically());
}

// Without a controller the inputs keep their defaults, giving "disconnected", or "disconnecting"
// while busy. It does not emit changed(); the caller redraws.
void HomePageState::updateStatusWord()
{
    StatusInputs inputs;
    if (m_vpn) {
        inputs.tunneled = m_vpn->tunneled();
        inputs.connected = m_vpn->connected();
        inputs.isConnected = m_vpn->isConnected();
    }
    inputs.busy = m_busy;
    inputs.helperMode = VpnController::helperMode();
    m_statusWord = statusWordFor(inputs);
}

// Without a controller the mode key is empty, so a disconnected screen tries "disconnected_",
// "disconnected_global" and then "disconnected".
QString HomePageState::statusText() const
{
    const QString modeKey = m_vpn ? m_vpn->routeModeKey() : QString();
    const QString scope = m_vpn ? m_vpn->routeScope() : QStringLiteral("global");
    return translateFirst(statusTextKeys(m_statusWord, modeKey, scope));
}

void HomePageState::startStatusTimer()
{
    if (m_disposed)
        return;
    if (m_statusTimer)
        m_statusTimer->stop();
    else
        m_statusTimer = new QTimer(this);
    // The timer is reused, so the old timeout handler must go first; otherwise a second start
    // would make each tick refresh twice.
    m_statusTimer->disconnect();
    // "home/statusIntervalMs" shortens it for soak runs.
    m_statusTimer->setInterval(DeploymentSettings::period(QStringLiteral("home/statusIntervalMs"), kStatusInterval));
    QPointer<HomePageState> self(this);
    connect(m_statusTimer, &QTimer::timeout, this, [self] {
        if (!self || self->m_disposed)
            return;
        // The model is looked up on each tick rather than captured, so a replaced or vanished one
        // is handled.
        if (UserModel *model = self->users(); model && model->isSignedIn()) {
            RefreshUserOptions options;
            options.maxAge = kStatusTickUserAge;
            detach(model->refreshUser(options));
        }
        if (self->m_vpn)
            detach(self->m_vpn->refreshStatus(true));
    });
    m_statusTimer->start();
}

// Handles two independent kinds of change: the tunnel's state first, then the scope or skin, which
// need another picture. One notification can bring both and then redraws twice.
void HomePageState::onVpnChanged()
{
    if (m_disposed || !m_vpn)
        return;
    if (m_vpn->tunneled() != m_shownTunneled || m_vpn->connected() != m_shownConnected) {
        // Read before the copies are overwritten. The dialog is for a tunnel shown as up with a
        // failed check that is now down, while the setting to disconnect on failure is on.
        const bool showedUnverified = m_shownTunneled && m_shownConnected == Verification::Failed;
        m_shownTunneled = m_vpn->tunneled();
        m_shownConnected = m_vpn->connected();
        updateStatusWord();
        if (m_vpn->isConnected()) {
            startStatusTimer();
        } else {
            if (m_statusTimer)
                m_statusTimer->stop();
            if (showedUnverified && !m_shownTunneled && unverifiedDisconnects())
                showConnectionErrorDialog();
        }
        rebuild();
        detach(trayController().refreshTray());
    }
    if (m_shownGlobal == isGlobalScope(*m_vpn) && currentSkinType() == m_skinType)
        return;
    // Updated before the picture is resolved, because resolveConnectionPicture() reads the scope
    // from this copy.
    m_shownGlobal = isGlobalScope(*m_vpn);
    rebuild();
    detach(resolveConnectionPicture());
    m_skinType = currentSkinType();
}

// Offline reports never start a detection. The first online report starts one only if no public
// address is known yet; later ones do so each time the tunnel is down. With an address known, Wifi
// is merely noted, and a following Mobile schedules a detection.
void HomePageState::onConnectivityChanged(const QList<platform::ConnectionKind> &kinds)
{
    using Kind = platform::ConnectionKind;
    const bool online = kinds.contains(Kind::Wifi) || kinds.contains(Kind::Mobile) || kinds.contains(Kind::Ethernet);
    if (!m_networkSeen) {
        if (!online)
            return;
        m_networkSeen = true;
        if (m_vpn && !m_vpn->publicIp().isEmpty())
            return;
    }
    if (online && m_vpn && !m_vpn->tunneled())
        m_vpn->publicAddress().schedulePublicIpDetection();
}

void HomePageState::onAppLifecycleChange(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive || !mounted())
        return;
    detach(handleResume());
}

void HomePageState::dispose()
{
    if (m_disposed)
        return;
    // Set before anything is torn down, so a callback that arrives during the teardown returns at
    // once.
    m_disposed = true;
    // Only the connection is cut; m_vpn itself stays set, because a coroutine resuming after
    // disposal may still use it.
    if (m_vpn)
        disconnect(m_vpn.get(), nullptr, this, nullptr);
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        disconnect(gui, nullptr, this, nullptr);
    // Timers first, then the one-shot steps, then the subscriptions.
    delete m_statusTimer;
    // Both timers are held by QPointer and read as null after deletion, so statusTimerActive() and
    // hostRetryTimerActive() still answer false.
    delete m_hostRetryTimer;
    delete m_steps;
    m_steps = nullptr;
    if (m_connectivitySubscription) {
        if (auto connectivity = platform::registry().find<platform::Connectivity>())
            connectivity->unsubscribe(*m_connectivitySubscription);
        m_connectivitySubscription.reset();
    }
    if (AppIdentity::isStoreBuild())
        cancelPurchaseSubscription();
}

}  // namespace mirrow::app
