// The connect button: who may connect, the double-tap guard, and one connect or disconnect attempt.
#include "home_page_state.h"

#include <qcoro/qcorotimer.h>

#include "api/hosts/host_registry.h"
#include "api/session/user_model.h"
#include "core/analytics/analytics_service.h"
#include "core/guarded_scope.h"
#include "core/logs/app_log.h"
#include "core/logs/caught.h"
#include "core/logs/log_shipping_agent.h"
#include "core/prefs/preferences_store.h"
#include "core/router/store_providers.h"
#include "core/values/byte_size.h"
#include "home_dialogs.h"
#include "home_status.h"
#include "ui/menus/menu_item.h"
#include "ui/menus/menu_lists.h"
#include "ui/shell/dialogs/upgrade_prompt.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/tree_navigation.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

// Taps closer than this to the end of the previous attempt are taken as the same tap.
constexpr qint64 kTapGuardMs = 100;
// How long the connection attempt waits for the user's status.
constexpr auto kConnectStatusTimeout = 10s;
// How often the attempt looks whether the internet probe has answered.
constexpr auto kProbePoll = 500ms;
// A verification pass ends within its probes' request limit and their spacing; the attempt waits no longer than
// this for it and counts a tunnel still unverified by then as failed.
constexpr auto kVerificationWaitLimit = 90s;

// Callers compare against this exact text to learn that no data is left, so the branches of
// remainingDataText that mean nothing left must all return it unchanged.
const QString kNoData = QStringLiteral("0 B");

// Searches depth first and stops at the first hit. The type checks are exact: a value held as
// anything but QVariantList or QVariantMap, such as a QJsonObject, ends its branch with false.
bool hasTopSitesItem(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &entry : value.toList())
            if (hasTopSitesItem(entry))
                return true;
        return false;
    }
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap item = value.toMap();
    if (lettersOnlyLowercase(item.value(QStringLiteral("route")).toString()) == QLatin1String("topsites"))
        return true;
    // Nested values are searched under whatever key they sit, so a submenu needs no particular key
    // to be found.
    for (const QVariant &nested : item)
        if (hasTopSitesItem(nested))
            return true;
    return false;
}

bool menuHasTopSites(const MenuGroups &groups)
{
    for (const QList<MenuItem> &group : groups)
        for (const MenuItem &item : group)
            if (hasTopSitesItem(item))
                return true;
    return false;
}

// The menu the connected screen's top-sites offer follows: the bottom bar where the skin has one, else
// the menu page's regions.
const MenuGroups &connectMenu()
{
    return Skin::current().values().showsBottomNavigation ? bottomNavMenus() : menuRegions();
}

// Both start at once and are not waited for, so the events keep the order of the attempt's steps.
void sendConnectRecord(const char *kind, const char *message)
{
    if (isLogEventOn(QString::fromLatin1(kind)))
        detach(sendRemoteLog({{QStringLiteral("message"), QString::fromLatin1(message)}}));
}

void logEvent(const char *name, QVariantMap params = {})
{
    detach(logAnalyticsEvent(QString::fromLatin1(name), std::move(params)));
}

// "name|type" of the chosen node; none without a node or when both parts are missing.
std::optional<QString> nodeLabel(const std::optional<NodeSelection> &selection)
{
    // Two things can be absent here: the selection itself, and the node inside an existing
    // selection.
    if (!selection || !selection->selected)
        return std::nullopt;
    const Node &node = *selection->selected;
    if (!node.name && !node.type)
        return std::nullopt;
    // A single missing part becomes empty but the bar stays: a name "Oslo" without a type gives
    // "Oslo|", a type "free" without a name gives "|free".
    return node.name.value_or(QString()) + QLatin1Char('|') + node.type.value_or(QString());
}

// Needs both at least one full second of plan time and some data; half a second left already
// counts as expired. A null model is not usable, while the unlimited sign passes the data test.
bool planUsable(const UserModel *users)
{
    return users && users->remainingPlanTime() >= 1s && remainingDataText(users) != kNoData;
}

}  // namespace

QString remainingDataText(const UserModel *users)
{
    if (!users || !users->user())
        return kNoData;
    const std::optional<double> &flow = users->user()->flow;
    // An absent amount means unlimited, unlike a stored zero, so the two must stay apart.
    if (!flow)
        return QStringLiteral("∞");
    if (*flow > 0) {
        const QString text = formatByteSize(*flow);
        // An empty result from the formatter is turned into the no-data text, which keeps the
        // comparisons with kNoData valid.
        return text.isEmpty() ? kNoData : text;
    }
    return kNoData;
}

void HomePageState::onConnectTap()
{
    if (!mounted())
        return;
    QPointer<UserModel> model = users();
    const bool hasSession = model && model->user();
    const bool timeLeft = hasSession && model->remainingPlanTime() >= 1s;
    // A signed-in user passes without a plan check, because runConnect judges the plan after
    // refreshing it. Anyone else needs time and data already at hand.
    const bool mayConnect = (model && model->isSignedIn()) || (timeLeft && remainingDataText(model) != kNoData);
    if (mayConnect) {
        const qint64 sinceLastMs = m_lastAttemptEnd.msecsTo(m_now());
        // A tap 80 ms after the last attempt ended is dropped, one after 101 ms goes on.
        // QDateTime::msecsTo gives 0 for an invalid date, which also lands in this branch, so
        // m_lastAttemptEnd must hold a valid time before the first tap.
        if (sinceLastMs <= kTapGuardMs)
            return;
        auto self = shared_from_this();
        // The lambda captures nothing and takes its state as parameters: those are copied into the
        // coroutine frame, while captures would die with the temporary lambda at the first
        // suspension. The shared pointer keeps the state alive until the ad call.
        detach([](std::shared_ptr<HomePageState> state, QPointer<UserModel> users) -> QCoro::Task<> {
            co_await state->toggleConnection(users);
            state->m_deps.regionAds.showRegionAd(QStringLiteral("connect"));
        }(self, model));
        return;
    }
    // Only users who are not signed in get this far. With a session and time left, the reason must
    // be used-up data, and that case asks for an account instead of starting the guest flow.
    if (!hasSession || !timeLeft) {
        detach(startGuestFlow(true));
        return;
    }
    detach(m_deps.accountRequired.showAccountRequired(m_page));
}

QCoro::Task<> HomePageState::toggleConnection(QPointer<UserModel> users)
{
    // No co_await stands between this test and setting m_busy, so a second tap during an attempt
    // cannot slip in and start another.
    if (m_busy || !m_vpn)
        co_return;
    // The coroutine frame holds just a raw this; the shared pointer keeps the object alive across
    // the wait.
    auto self = shared_from_this();
    m_busy = true;
    m_statusWord = QString::fromLatin1(m_vpn->tunneled() ? kStatusDisconnecting : kStatusConnecting);
    rebuild();
    try {
        co_await runConnect(users);
    } catch (...) {
        // A failed step ends the attempt without a message; the word below shows where the tunnel stands.
        logCaught(QStringLiteral("Switching the connection"));
    }
    // Reached after success and after a caught exception alike, so the button cannot stay busy.
    // The end time is taken here, not at the start, so that the tap guard counts from the end of a
    // long attempt.
    m_busy = false;
    updateStatusWord();
    m_lastAttemptEnd = m_now();
    if (!m_disposed)
        rebuild();
}

QCoro::Task<> HomePageState::runConnect(QPointer<UserModel> users)
{
    auto self = shared_from_this();
    // A local share keeps the controller alive through all the waits below, whatever happens to
    // m_vpn meanwhile.
    std::shared_ptr<VpnController> vpn = m_vpn;
    if (vpn->tunneled()) {
        logEvent("connection_click", {{QStringLiteral("type"), QStringLiteral("off")}});
        co_await vpn->turnOff();
        logEvent("connection_off");
        co_return;
    }
    logEvent("connection_click", {{QStringLiteral("type"), QStringLiteral("on")}});
    if (!users)
        users = this->users();
    QPointer<NodesStore> nodes = m_page ? readStore<NodesStore>(m_page) : nullptr;
    // Copied before the refresh, so the label sent with it and the check for a missing location
    // see the same choice.
    const std::optional<NodeSelection> selection = nodes ? nodes->selection() : std::nullopt;

    // Must come before the plan check, which would otherwise judge old values.
    if (users && users->isSignedIn()) {
        RefreshUserOptions options;
        options.used = true;
        options.timeout = kConnectStatusTimeout;
        options.node = nodeLabel(selection);
        co_await users->refreshUser(options);
    }

    // An unusable plan stops the attempt only while the host is confirmed. With an unconfirmed
    // host the attempt goes on, and the host is reacquired once connected.
    if (!planUsable(users) && HostRegistry::instance().hostConfirmed()) {
        if (mounted()) {
            const bool signedIn = users && users->isSignedIn();
            QPointer<QWidget> page = m_page;
            AsyncResult<QVariant> closed = showPlanExpiredDialog(m_page, signedIn);
            // The answer is awaited in a task of its own, so the attempt ends now rather than when
            // the user closes the dialog. The page may be gone by then, hence the guarded pointer.
            detach([](AsyncResult<QVariant> answer, QPointer<QWidget> context) -> QCoro::Task<> {
                const QVariant result = co_await answer;
                if (context)
                    openUpgradePromptTarget(context, result);
            }(closed, page));
        }
        m_busy = false;
        updateStatusWord();
        rebuild();
        logEvent("connection_cancel", {{QStringLiteral("type"), QStringLiteral("plan expired")}});
        co_return;
    }

    if (!selection) {
        if (mounted()) {
            const QString type = users && users->user() ? users->user()->type : QStringLiteral("free");
            QPointer<QWidget> page = m_page;
            AsyncResult<QVariant> closed = showNoLocationDialog(m_page);
            detach([](AsyncResult<QVariant> answer, QPointer<QWidget> context, QString nodeType) -> QCoro::Task<> {
                const QVariant result = co_await answer;
                // Only a boolean true opens the node list; a dialog closed without an answer
                // yields no such value.
                if (context && result.typeId() == QMetaType::Bool && result.toBool()) {
                    OpenRouteOptions options;
                    options.params = QVariantMap{{QStringLiteral("type"), nodeType}};
                    openRoute(QStringLiteral("nodes"), context, options);
                }
            }(closed, page, type));
        }
        m_busy = false;
        rebuild();
        logEvent("connection_cancel", {{QStringLiteral("type"), QStringLiteral("invalid node")}});
        co_return;
    }

    {
        // QCoro tasks start when called, so the three overlap and the waits below collect them.
        // All must finish before turnOn, which relies on the tunnel being prepared.
        QCoro::Task<> token = vpn->pushToken();
        QCoro::Task<> node = vpn->pushNode();
        QCoro::Task<> routing = vpn->applyRouting();
        co_await std::move(token);
        co_await std::move(node);
        co_await std::move(routing);
    }

    const std::optional<QString> code = co_await vpn->turnOn();
    // No code and "0" both let the attempt continue; whether it really succeeded is settled by
    // isConnected further down.
    if (code && *code != QLatin1String("0")) {
        showConnectionErrorDialog();
        m_busy = false;
        rebuild();
        co_return;
    }
    logEvent("connection_on");

    const QDateTime verificationDeadline =
        m_now().addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(kVerificationWaitLimit).count());
    // Waits only if the settings drop the tunnel on a failed probe; otherwise the result is read
    // at once. A tunnel that goes down ends the loop early, and at 500 ms a round the 90 s limit
    // allows about 180 rounds.
    while (vpn->tunneled() && vpn->settings().disconnectOnProbeFailure() && vpn->connected() == Verification::Pending) {
        if (m_now() >= verificationDeadline) {
            debugLog(QStringLiteral("The tunnel was not verified in time"));
            break;
        }
        co_await QCoro::sleepFor(kProbePoll);
    }

    if (vpn->isConnected()) {
        if (!HostRegistry::instance().hostConfirmed())
            detach(m_deps.host.reacquireSilently());
        // Without a preferences store, or with the value never saved, the sheet is shown.
        const bool sitesOnConnect =
            !m_preferences || m_preferences->prefsGetBool(QStringLiteral("showSitesOnConnect")).value_or(true);
        if (menuHasTopSites(connectMenu()) && mounted() && sitesOnConnect) {
            logEvent("topSites");
            m_deps.topSites.openTopSitesSheet(m_page);
        }
        sendConnectRecord("vpn_connect_success", "VPN Connected");
    } else {
        showConnectionErrorDialog();
        m_busy = false;
        rebuild();
        sendConnectRecord("vpn_connect_fail", "VPN connection failed");
    }
}

void HomePageState::showConnectionErrorDialog()
{
    // Callers arrive here after waits, during which the page may have closed.
    if (!mounted() || !m_vpn)
        return;
    // The qualifier is needed: unqualified, the name would find this member, which takes no
    // arguments.
    app::showConnectionErrorDialog(m_page, m_vpn->lastErrorCode());
}

}  // namespace mirrow::app
