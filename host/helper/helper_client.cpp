#include "helper_client.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <chrono>

#include "helper_notice.h"
#include "main_thread.h"
#include "method_channel.h"
#include "platform/user_notification.h"
#include "zpq_helper_proxy.h"

namespace mirrow::host {
namespace {

const QString kConnectionErrorCode = QStringLiteral("xpc_connection_error");
const QString kUnavailableMethod = QStringLiteral("vpn_helper_unavailable");
// The tunnel comes back with these when the app never gave its own.
const QString kDefaultTlsMode = QStringLiteral("31");
// How long a reconnection waits after a lost connection that followed a failed one, doubling up to the
// longest.
constexpr std::chrono::milliseconds kFirstReconnectDelay{500};
constexpr std::chrono::milliseconds kLongestReconnectDelay{30000};

}  // namespace

HelperClient::HelperClient(ZPQXPC xpcService, QString dylib, platform::UserNotificationCenter *notifications,
                           QObject *parent)
    : QObject(parent),
      m_xpcService(std::move(xpcService)),
      m_dylib(std::move(dylib)),
      m_notifications(notifications ? notifications : &platform::UserNotificationCenter::current())
{
}

HelperClient::~HelperClient() = default;

void HelperClient::post(const std::weak_ptr<int> &alive, std::function<void()> action)
{
    postToMainThread(alive, std::move(action));
}

std::function<void()> HelperClient::onMain(std::function<void()> action) const
{
    return [alive = std::weak_ptr<int>(m_alive), action = std::move(action)] { post(alive, action); };
}

// --- Connection

void HelperClient::ensureHelperConnection(ResultSink result, std::function<void(bool)> then, Install install)
{
    // The executable's presence is looked at only when a connection is made.
    if (m_xpcConnection) {
        if (install == Install::WhenMissing && m_reinstallOwed) {
            reinstallThen(std::move(then));
            return;
        }
        if (then)
            then(true);
        return;
    }
    resetReadiness();
    auto fail = [result, then](const XPCError &error) {
        if (result)
            result->error(kConnectionErrorCode, error.description(), QVariant());
        if (then)
            then(false);
    };
    if (!QFile::exists(m_xpcService.settings().installPath())) {
        if (install == Install::Never) {
            fail(XPCError::helperConnection(QStringLiteral("Helper is not installed")));
            return;
        }
        installThen([this, fail, then](std::optional<XPCError> error) {
            if (error) {
                fail(*error);
                return;
            }
            if (!m_xpcConnection)
                connectNow();
            if (then)
                then(true);
        });
        return;
    }
    connectNow();
    if (then)
        then(true);
}

void HelperClient::connectNow()
{
    // The invalidation handler runs on the connection's thread, possibly before the connection is stored;
    // it reads which connection it belongs to only once it is on the main thread.
    auto serial = std::make_shared<quint64>(0);
    m_xpcConnection = m_xpcService.connectHelper(this, onMain([this, serial] { invalidationReset(*serial); }));
    *serial = m_xpcConnection->serial();
}

void HelperClient::invalidationReset(quint64 serial)
{
    // A connection that was replaced (after a reinstall, say) may be invalidated long after; it must not
    // tear down its successor.
    if (!m_xpcConnection || m_xpcConnection->serial() != serial)
        return;
    m_xpcConnection->invalidate();
    m_xpcConnection.reset();
    resetReadiness();
}

void HelperClient::connectionInterrupted(quint64 serial)
{
    if (!m_xpcConnection || m_xpcConnection->serial() != serial || m_reconnectInProgress || m_reconnectScheduled)
        return;
    // A helper that accepts and drops every link (or crash-loops under socket activation) would otherwise
    // be reconnected as fast as the socket allows: the first loss is retried at once, each further one
    // without a good exchange in between waits twice as long as the one before.
    const std::chrono::milliseconds delay = m_reconnectDelay;
    m_reconnectDelay = delay.count() == 0 ? kFirstReconnectDelay : std::min(delay * 2, kLongestReconnectDelay);
    if (delay.count() == 0) {
        reconnectHelper();
        return;
    }
    m_reconnectScheduled = true;
    clock().schedule(delay, this, [this, serial] {
        m_reconnectScheduled = false;
        // A connection invalidated or replaced meanwhile is not this loss's to restore.
        if (m_xpcConnection && m_xpcConnection->serial() == serial)
            reconnectHelper();
    });
}

HelperClient::Proxy HelperClient::helperProxy(xpc::XpcErrorHandler errorHandler) const
{
    return host::helperProxy(m_xpcConnection, std::move(errorHandler));
}

void HelperClient::installThen(InstallDone done)
{
    // One installation at a time: callers that arrive meanwhile share its outcome (and its one prompt).
    m_installWaiters.append(std::move(done));
    if (m_installing)
        return;
    m_installing = true;
    m_xpcService.installHelper(this, [this](std::optional<XPCError> error) {
        m_installing = false;
        const QList<InstallDone> waiters = std::exchange(m_installWaiters, {});
        for (const InstallDone &waiter : waiters)
            waiter(error);
    });
}

// --- Reconnection

void HelperClient::reconnectHelper()
{
    if (m_reconnectInProgress)
        return;
    m_reconnectInProgress = true;
    const Mark reconnect = AnsweredOnce::create();
    // The dropped waiters' own time-outs answer their callers.
    resetReadiness();
    ensureHelperConnection(nullptr, [this, reconnect](bool connected) {
        if (!connected || !m_xpcConnection) {
            finishReconnectWithFailure(reconnect);
            return;
        }
        const Proxy proxy = helperProxy(
            [fail = onMain([this, reconnect] { finishReconnectWithFailure(reconnect); })](
                const xpc::XpcMessageError &) { fail(); });
        if (!proxy) {
            finishReconnectWithFailure(reconnect);
            return;
        }
        clock().schedule(timeouts().reconnect, this, [this, reconnect] { finishReconnectWithFailure(reconnect); });
        ensureHelperReady(
            proxy, [this, reconnect, proxy] { resumeAfterReconnect(reconnect, proxy); },
            [this, reconnect](const QString &) { finishReconnectWithFailure(reconnect); });
    });
}

void HelperClient::resumeAfterReconnect(const Mark &reconnect, const Proxy &proxy)
{
    if (!reconnect->claim())
        return;
    m_tunnelUp = m_vpnOn;
    if (m_vpnOn) {
        proxy->iosOn(m_dylib, m_remembered.tlsMode.value_or(kDefaultTlsMode), m_remembered.dnsMode.value_or(QString()),
                     m_remembered.useProxy, {});
    }
    m_reconnectInProgress = false;
}

void HelperClient::finishReconnectWithFailure(const Mark &reconnect)
{
    if (!reconnect->claim())
        return;
    if (std::exchange(m_tunnelUp, false) || m_vpnOn)
        showHelperUnavailable();
    m_reconnectInProgress = false;
}

void HelperClient::showHelperUnavailable()
{
    platform::UserNotificationRequest request;
    request.identifier = kUnavailableMethod;
    // In the language the app shows, from the app's own tables.
    const HelperNoticeTexts texts = helperUnavailableTexts();
    request.title = texts.title;
    request.body = texts.body;
    m_notifications->add(request);
    if (m_methodChannel)
        m_methodChannel->invokeMethod(kUnavailableMethod, QVariant(), {});
}

// --- Version check

void HelperClient::checkHelperVersionIfNeeded()
{
    if (m_hasUpdate)
        return;
    m_hasUpdate = false;
    m_xpcService.checkHelperVersion(m_xpcConnection, this,
                                    [this, alive = std::weak_ptr<int>(m_alive)](std::optional<bool> outcome) {
                                        post(alive, [this, outcome] { applyVersionOutcome(outcome); });
                                    });
}

void HelperClient::applyVersionOutcome(std::optional<bool> outcome)
{
    m_hasUpdate = outcome;
    // Reinstalling asks for consent: it waits for the user's next connect instead of prompting now.
    m_reinstallOwed = outcome == true;
}

void HelperClient::reinstallThen(std::function<void(bool connected)> then)
{
    m_reinstallOwed = false;
    installThen([this, then = std::move(then)](std::optional<XPCError> error) {
        if (error) {
            // The installed helper stays in use; the next "access" checks again.
            m_hasUpdate.reset();
        } else {
            // The old connection is dropped, not invalidated: its late events are recognised as stale. The
            // caller's own readiness run then brings the new helper up (and the tunnel, when it was on).
            m_xpcConnection.reset();
            resetReadiness();
            connectNow();
        }
        if (then)
            then(m_xpcConnection != nullptr);
    });
}

}  // namespace mirrow::host
