#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "async/answered_once.h"
#include "helper_settings.h"
#include "platform/xpc_connection.h"
#include "remembered_arguments.h"
#include "xpc_error.h"
#include "zpq_helper_protocol.h"
#include "zpq_xpc.h"

namespace mirrow::engine {
class MethodChannel;
class MethodResultSink;
}  // namespace mirrow::engine

namespace mirrow::host::platform {
class UserNotificationCenter;
}

namespace mirrow::host {

// The VPN plug-in's side of the privileged helper in helper mode: it owns the one connection, installs
// the helper when its executable is missing, brings the helper to a ready state once per connection
// (access, core initialisation, the remembered settings sent again) for any number of waiting callers,
// reconnects after the helper was lost or reinstalled (switching the tunnel back on when it was on), and
// tells the user and the app when a reconnection fails while the tunnel is on.
//
// Lives on the main thread, and so does every action it calls. Replies from the helper arrive on the
// connection's thread and are carried over to the main thread before they touch any state. Each readiness
// run and each connection is told apart from the ones before it, so a late timer or reply of one that has
// been replaced changes nothing.
class HelperClient : public QObject {
    Q_OBJECT
public:
    using Proxy = std::shared_ptr<ZPQHelperProtocol>;
    using ReadyAction = std::function<void()>;
    using FailureAction = std::function<void(const QString &code)>;
    using ResultSink = std::shared_ptr<engine::MethodResultSink>;

    // Whether making a connection may install a missing helper (and so ask the user for consent). Only a
    // user's action (switching the tunnel on, repairing the network) may; every other call never does.
    enum class Install { WhenMissing, Never };

    // `dylib` is the core library's path, passed first to every tunnel method. Without a notification
    // centre the process's one is used.
    HelperClient(ZPQXPC xpcService, QString dylib, platform::UserNotificationCenter *notifications = nullptr,
                 QObject *parent = nullptr);
    ~HelperClient() override;

    const ZPQXPC &xpcService() const { return m_xpcService; }
    const QString &dylib() const { return m_dylib; }
    const HelperTimeouts &timeouts() const { return m_xpcService.settings().timeouts; }
    HelperClock &clock() const { return m_xpcService.settings().timer(); }

    // What the channel remembered; the plug-in writes it, the client sends it again at every readiness.
    RememberedArguments &remembered() { return m_remembered; }
    const RememberedArguments &remembered() const { return m_remembered; }
    // The app switched the tunnel on through the helper.
    bool vpnOn() const { return m_vpnOn; }
    void setVpnOn(bool on)
    {
        m_vpnOn = on;
        m_tunnelUp = m_tunnelUp || on;
    }
    // The helper answered an "off" (or the program quits): the tunnel is known to be down.
    void setTunnelDown() { m_tunnelUp = false; }
    bool tunnelUp() const { return m_tunnelUp; }
    // The channel that receives "vpn_helper_unavailable".
    void setMethodChannel(const engine::MethodChannel *channel) { m_methodChannel = channel; }

    // --- Connection
    const std::shared_ptr<xpc::XpcConnection> &xpcConnection() const { return m_xpcConnection; }
    // Makes sure a connection exists. With one, `then(true)` runs at once (unless `install` allows it and
    // the version check found the installed helper older: then it is reinstalled and reconnected first).
    // Without one, the readiness state is reset and a connection is made, after installing the helper
    // when its executable is missing and `install` allows it (then `then` runs later). When the helper is
    // missing and may not be installed, or the installation fails, `result` (when given) receives the error
    // "xpc_connection_error" with the reason and `then(false)` runs.
    void ensureHelperConnection(ResultSink result, std::function<void(bool connected)> then,
                                Install install = Install::Never);
    // A proxy of the current connection; none without a connection.
    Proxy helperProxy(xpc::XpcErrorHandler errorHandler) const;

    // --- Readiness
    bool helperReady() const { return m_helperReady; }
    bool helperInitializing() const { return m_helperInitializing; }
    qsizetype pendingCompletionCount() const { return m_pendingCompletions.size(); }
    bool reconnectInProgress() const { return m_reconnectInProgress; }
    // A reconnection waits for its turn after repeated losses.
    bool reconnectScheduled() const { return m_reconnectScheduled; }
    // Runs `ready` at once when the helper is ready; else queues the pair and, unless a run is under way,
    // starts one on `proxy`. Exactly one of the two actions runs (failure with "1000" when the run times
    // out or there is no proxy to run on, "2000" when access is refused), unless a reset drops the pair.
    void ensureHelperReady(const Proxy &proxy, ReadyAction ready, FailureAction failure);
    // The channel's own core initialisation on the connection `connectionSerial` was answered: that
    // connection is ready. A reply from an earlier connection changes nothing. Any thread, while the
    // client exists.
    void helperInitialized(quint64 connectionSerial);
    // Starts over after the connection was interrupted or the helper reinstalled. Main thread.
    void reconnectHelper();
    // Tells the user (notification) and the app ("vpn_helper_unavailable") that the helper is gone.
    void showHelperUnavailable();

    // --- Version check
    // None: no outcome yet; false: a check is running or the helper is current; true: it was older, and
    // the next user action that may install reinstalls it.
    std::optional<bool> hasUpdate() const { return m_hasUpdate; }
    bool reinstallOwed() const { return m_reinstallOwed; }
    // Starts a check when there is no outcome yet.
    void checkHelperVersionIfNeeded();

    // --- Plumbing for ZPQXPC
    // Wraps `action` so that calling the result on any thread runs `action` later on the main thread,
    // unless this client is gone by then.
    std::function<void()> onMain(std::function<void()> action) const;
    // An interruption of the connection `serial`; only the current connection's counts. Reconnects at once
    // after a good exchange, else after a wait that doubles with every loss (0.5 s up to 30 s).
    void connectionInterrupted(quint64 serial);

private:
    struct Waiter {
        ReadyAction ready;
        FailureAction failure;
    };
    using Mark = std::shared_ptr<AnsweredOnce>;
    using InstallDone = std::function<void(std::optional<XPCError>)>;

    static void post(const std::weak_ptr<int> &alive, std::function<void()> action);
    void connectNow();
    void invalidationReset(quint64 serial);
    void installThen(InstallDone done);
    void resetReadiness();
    void onAccessReply(const Proxy &proxy, const Mark &run, quint64 generation, bool granted);
    void replayHelperState(const Proxy &proxy, const Mark &run, quint64 generation);
    void failAll(const QString &code);
    void releaseAll();
    void resumeAfterReconnect(const Mark &reconnect, const Proxy &proxy);
    void finishReconnectWithFailure(const Mark &reconnect);
    void applyVersionOutcome(std::optional<bool> outcome);
    void reinstallThen(std::function<void(bool connected)> then);

    ZPQXPC m_xpcService;
    const QString m_dylib;
    platform::UserNotificationCenter *m_notifications;
    const engine::MethodChannel *m_methodChannel = nullptr;
    RememberedArguments m_remembered;
    bool m_vpnOn = false;
    // The helper may still carry the tunnel: set by a switch on, cleared only once the helper confirmed an
    // "off". An "off" the app sends because the helper died never gets that answer, so a reconnection that
    // then fails still tells the user their tunnel went down.
    bool m_tunnelUp = false;

    std::shared_ptr<xpc::XpcConnection> m_xpcConnection;
    bool m_helperReady = false;
    bool m_helperInitializing = false;
    QList<Waiter> m_pendingCompletions;
    bool m_reconnectInProgress = false;
    // The wait before the next reconnection after a loss: none after a good exchange, then doubling.
    std::chrono::milliseconds m_reconnectDelay{0};
    bool m_reconnectScheduled = false;
    std::optional<bool> m_hasUpdate;
    // Bumped by every reset and every new readiness run; timers and replies of older runs do nothing.
    quint64 m_runGeneration = 0;
    bool m_installing = false;
    // The installed helper is older than the bundle's; reinstalled on the next action that may install.
    bool m_reinstallOwed = false;
    QList<InstallDone> m_installWaiters;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace mirrow::host
