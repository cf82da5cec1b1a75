// Pushing the session, the node and the routing choice to the host, and switching the tunnel on and off.
#include <QCoreApplication>
#include <QHostInfo>
#include <QPointer>
#include <chrono>

#include <qcoro/qcorotimer.h>

#include "api/session/user_model.h"
#include "async/timeout.h"
#include "channels/vpn_channel_contract.h"
#include "core/guarded_scope.h"
#include "core/identity/app_identity.h"
#include "core/listenable.h"
#include "core/logs/caught.h"
#include "tunnel_switch.h"
#include "vpn/host_channel.h"
#include "vpn/routing/routing_settings.h"
#include "vpn/tunnel_status.h"
#include "vpn/verify/tunnel_verifier.h"
#include "vpn/vpn_settings.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

// Status polls after "on" or "off": every 500 ms, 30 waits at most (about 15 s).
constexpr auto kStatusPollInterval = 500ms;
constexpr int kStatusPollWaits = 30;
// A name lookup of the node's address that takes longer keeps the text as it is.
constexpr auto kNodeLookupLimit = 5s;
// The app's own code for a tunnel that did not come up after polling.
const QString kTunnelDidNotStart = QStringLiteral("2007");

QCoro::Task<QHostInfo> lookUp(QString name)
{
    AsyncResult<QHostInfo> result;
    QHostInfo::lookupHost(name, QCoreApplication::instance(), [result](const QHostInfo &info) mutable {
        result.resolve(info);
    });
    co_return co_await result;
}

// The first address of the name; the text as it is when the lookup fails, finds nothing or takes too long.
QCoro::Task<QString> resolvedAddress(QString text)
{
    try {
        auto lookup = lookUp(text);
        const QHostInfo info = co_await withTimeout(std::move(lookup), std::chrono::milliseconds(kNodeLookupLimit));
        if (info.error() == QHostInfo::NoError && !info.addresses().isEmpty())
            co_return info.addresses().first().toString();
    } catch (...) {
        // Keep the text.
        logCaught(QStringLiteral("Resolving the node's address"));
    }
    co_return text;
}

QCoro::Task<QVariantMap> withResolvedIp(QVariantMap arguments)
{
    const QString ip = arguments.value(QStringLiteral("ip")).toString();
    if (!ip.isEmpty())
        arguments.insert(QStringLiteral("ip"), co_await resolvedAddress(ip));
    co_return arguments;
}

QVariantMap tokenArguments(const std::optional<User> &user)
{
    QString uid;
    if (user)
        uid = user->name ? *user->name : user->uid.value_or(QString());
    QVariantMap arguments;
    arguments.insert(QStringLiteral("app"), AppIdentity::app());
    arguments.insert(QStringLiteral("token"), user ? user->token : QString());
    arguments.insert(QStringLiteral("uid"), uid);
    arguments.insert(QStringLiteral("device"), AppIdentity::device());
    arguments.insert(QStringLiteral("version"), AppIdentity::version());
    return arguments;
}

}  // namespace

void TunnelSwitch::setUserModel(UserModel *users) { m_users = users; }

QCoro::Task<> TunnelSwitch::pushToken()
{
    auto guard = co_await m_locks.tunnel.lock();
    if (m_users)
        m_lastTokenArgs = tokenArguments(m_users->user());
    co_await m_host.invoke(QString(channels::kSetToken), m_lastTokenArgs);
}

QCoro::Task<> TunnelSwitch::sendHive(QVariantMap arguments)
{
    co_await m_host.invoke(QString(channels::kSetHive), arguments);
}

QCoro::Task<> TunnelSwitch::pushNode(std::optional<HiveNode> node)
{
    auto configGuard = co_await m_locks.config.lock();
    const bool wasUp = m_status.tunneled();
    // Queued on the tunnel lock ahead of the settings, so the host sees "off" first.
    if (wasUp)
        detach(turnOff(false));
    {
        auto tunnelGuard = co_await m_locks.tunnel.lock();
        const std::optional<HiveNode> selected = m_chosenNode.chosenNode();
        // Without a chosen node the host gets nothing: empty values would read to it as a node.
        m_lastHiveArgs = selected ? hiveArgumentsFor(*selected, m_routing.isGlobalMode()) : QVariantMap();
        m_tlsMode = tlsModeFor(selected);
        if (node) {
            // Named first: GCC 12 miscompiles temporaries built inside a co_await expression.
            QVariantMap explicitArgs = hiveArgumentsFor(*node, m_routing.isGlobalMode());
            QCoro::Task<QVariantMap> resolve = withResolvedIp(std::move(explicitArgs));
            QVariantMap resolved = co_await resolve;
            co_await sendHive(std::move(resolved));
        }
        if (!m_lastHiveArgs.isEmpty()) {
            m_lastHiveArgs = co_await withResolvedIp(m_lastHiveArgs);
            co_await sendHive(m_lastHiveArgs);
        }
    }
    if (wasUp)
        co_await turnOn(true);
}

QCoro::Task<> TunnelSwitch::applyRouting(bool reconnect)
{
    auto configGuard = co_await m_locks.config.lock();
    const bool global = m_routing.isGlobalMode();
    bool wasUp = false;
    if (reconnect) {
        wasUp = m_status.tunneled();
        if (wasUp)
            detach(turnOff(false));
    }
    const QString state = global ? QStringLiteral("on") : QStringLiteral("off");
    const QString stateKey = QStringLiteral("state");
    if (m_lastForceArgs.value(stateKey).toString() != state) {
        auto tunnelGuard = co_await m_locks.tunnel.lock();
        m_lastForceArgs.insert(stateKey, state);
        co_await m_host.invoke(QString(channels::kSetForceRouting), m_lastForceArgs);
    }
    if (!global)
        co_await m_routing.pushSplitRules();
    if (wasUp || m_reconnectOwed) {
        if (m_routing.isGlobalMode() == global) {
            co_await turnOn(true);
            m_reconnectOwed = false;
        } else {
            // The mode changed while this ran; the next applyRouting reconnects.
            m_reconnectOwed = true;
        }
    }
}

QCoro::Task<> TunnelSwitch::pollStatus(bool untilUp)
{
    // After "on" an unanswered or unreadable status is no sign of a tunnel: it keeps the state, so polling
    // goes on. After "off" it counts as down.
    const std::optional<bool> fallback = untilUp ? std::nullopt : std::optional<bool>(false);
    co_await refreshStatus(false, fallback, false);
    for (int waits = 0; m_status.tunneled() != untilUp && waits < kStatusPollWaits; ++waits) {
        co_await QCoro::sleepFor(kStatusPollInterval);
        co_await refreshStatus(false, fallback, false);
    }
}

QCoro::Task<std::optional<QString>> TunnelSwitch::turnOn(bool markVerified)
{
    auto guard = co_await m_locks.tunnel.lock();
    // A code of an earlier start would otherwise be shown for this one.
    m_lastErrorCode.reset();
    if (m_status.tunneled())
        co_return std::nullopt;

    QVariantMap arguments;
    arguments.insert(QStringLiteral("tlsMode"), m_tlsMode);
    arguments.insert(QStringLiteral("dnsMode"), m_routing.dnsMode());
    if (m_routing.isProxyMode())
        arguments.insert(QStringLiteral("useProxy"), QStringLiteral("1"));
    std::optional<QString> code = replyAsText(co_await m_host.invoke(QString(channels::kOn), arguments));
    if (code && *code != QLatin1String("0")) {
        m_lastErrorCode = code;
        co_return code;
    }

    co_await pollStatus(true);
    if (m_status.tunneled()) {
        if (markVerified)
            m_status.setConnected(Verification::Verified);
        m_listeners.notifyListeners();
    } else {
        m_lastErrorCode = kTunnelDidNotStart;
        code = kTunnelDidNotStart;
    }
    detach(disconnectIfUnverified(m_verifier.verifyTunnelInternet(true)));
    co_return code;
}

QCoro::Task<> TunnelSwitch::disconnectIfUnverified(QCoro::Task<> pass)
{
    QPointer<TunnelSwitch> self(this);
    co_await std::move(pass);
    if (self && m_status.isVerifying() && m_settings.disconnectOnProbeFailure())
        co_await turnOff(true);
}

QCoro::Task<> TunnelSwitch::turnOff(bool notify)
{
    auto guard = co_await m_locks.tunnel.lock();
    if (!m_status.tunneled())
        co_return;
    co_await m_host.invoke(QString(channels::kOff));
    co_await pollStatus(false);
    if (notify)
        m_listeners.notifyListeners();
}

}  // namespace mirrow::app
