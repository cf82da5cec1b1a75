#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "tunnel_provider_error.h"
#include "tunnel_provider_types.h"

class QThread;

// The system side of the packet-tunnel interface, as the host sees it on this platform: stored
// tunnel-provider configurations that can be loaded, made, enabled and saved; a connection per configuration
// with its status, start and stop; the status-change notification; and the session that carries provider
// messages to the running extension and back.
//
// The configurations live in a JSON file in the data folder (tunnel_provider_store.h). The extension is
// outside the host: it is reached over a local socket (the framing is in tunnel_provider_wire.h).
//
// Threads: every completion, response handler and load result of this layer runs on the layer's own worker
// thread, never on the caller's, as the platform's do. Status observers run on the queue they name.
namespace mirrow::host {

namespace tunnelprovider {
class Hub;
struct LinkState;
}  // namespace tunnelprovider

class TunnelProviderSystem;
class VpnConnection;

using TunnelCompletion = std::function<void(std::optional<TunnelError>)>;

// One tunnel-provider configuration as loaded (or newly made). Edits stay in this object until it is saved.
class TunnelProviderManager : public std::enable_shared_from_this<TunnelProviderManager> {
public:
    TunnelProviderManager(std::weak_ptr<TunnelProviderSystem> system,
                          TunnelProviderConfiguration configuration);

    QString identifier() const;
    QString localizedDescription() const;
    void setLocalizedDescription(const QString &text);
    bool isEnabled() const;
    void setEnabled(bool enabled);
    std::optional<TunnelProviderProtocol> protocolConfiguration() const;
    void setProtocolConfiguration(std::optional<TunnelProviderProtocol> protocol);
    TunnelProviderConfiguration configuration() const;

    // The configuration's connection (a tunnel-provider session). Its status is Invalid until the
    // configuration has been saved.
    std::shared_ptr<VpnConnection> connection();

    // Stores this configuration (adding it, or replacing the stored one with the same identifier).
    // Saving a disabled configuration stops its tunnel. The completion gets the read/write error on failure.
    void saveToPreferences(TunnelCompletion completion);

private:
    std::weak_ptr<TunnelProviderSystem> m_system;
    mutable std::mutex m_mutex;
    TunnelProviderConfiguration m_configuration;
};

// The connection of one configuration.
class VpnConnection {
public:
    virtual ~VpnConnection() = default;

    VpnStatus status() const;
    // The configuration this connection belongs to.
    std::shared_ptr<TunnelProviderManager> manager() const { return m_manager; }

    // Asks the extension to start the tunnel with `options` (texts only). The completion says whether the
    // start was accepted, not whether the tunnel came up: that shows in the status. Errors (domain
    // kVpnErrorDomain unless the extension gives its own): configuration not stored or without a server
    // address, or no extension installed (1), disabled (2), extension unreachable or gone (3), changed in the
    // preferences since this copy was loaded (4), preferences unreadable (5).
    void startVPNTunnel(QVariantMap options, TunnelCompletion completion);
    // Asks the extension to stop the tunnel; the status follows.
    void stopVPNTunnel();

protected:
    VpnConnection(std::weak_ptr<TunnelProviderSystem> system, std::shared_ptr<TunnelProviderManager> manager)
        : m_system(std::move(system)), m_manager(std::move(manager)) {}

    std::weak_ptr<TunnelProviderSystem> m_system;
    std::shared_ptr<TunnelProviderManager> m_manager;
};

// The connection of a tunnel-provider configuration, which can also carry provider messages.
class TunnelProviderSession final : public VpnConnection {
public:
    using ResponseHandler = std::function<void(std::optional<QByteArray> response)>;

    TunnelProviderSession(std::weak_ptr<TunnelProviderSystem> system,
                          std::shared_ptr<TunnelProviderManager> manager)
        : VpnConnection(std::move(system), std::move(manager)) {}

    // Sends one message to the running extension. Refused at once (the error is returned and the handler is
    // never called) unless the tunnel is connecting, connected or reasserting. Otherwise the handler runs
    // exactly once: with the extension's answer (possibly zero bytes), or with none when the extension
    // answered without data or went away first. An extension that never answers never calls it.
    std::optional<TunnelError> sendProviderMessage(const QByteArray &message, ResponseHandler handler);
};

struct TunnelProviderSettings {
    QString dataFolder;       // holds the configurations file
    QString extensionSocket;  // the extension's socket; empty when no extension is installed

    // The host's own: the application data folder and the socket named by the bundle's descriptor.
    static TunnelProviderSettings forHost();
};

class TunnelProviderSystem : public std::enable_shared_from_this<TunnelProviderSystem> {
public:
    using LoadCompletion = std::function<void(QList<std::shared_ptr<TunnelProviderManager>> managers,
                                              std::optional<TunnelError> error)>;
    using StatusObserver = std::function<void(std::shared_ptr<VpnConnection> connection)>;
    using ObserverToken = quint64;

    static std::shared_ptr<TunnelProviderSystem> create(TunnelProviderSettings settings);
    // The process's instance with the host's settings, made at first use and shut down with the application.
    static std::shared_ptr<TunnelProviderSystem> shared();

    ~TunnelProviderSystem();
    TunnelProviderSystem(const TunnelProviderSystem &) = delete;
    TunnelProviderSystem &operator=(const TunnelProviderSystem &) = delete;

    const TunnelProviderSettings &settings() const { return m_settings; }
    QString configurationFile() const;

    // Loads every stored configuration, in stored order. The result comes once each configuration's status
    // is known (the extension has told it, or cannot be reached).
    void loadAllFromPreferences(LoadCompletion completion);
    // A new, unsaved configuration with a fresh identifier, disabled and without a protocol.
    std::shared_ptr<TunnelProviderManager> makeManager();

    // Registers an observer of every status change of any configuration's connection. It runs on the thread
    // of `queue` (for the main queue pass the application object); with no queue, on the worker thread.
    ObserverToken addStatusObserver(QObject *queue, StatusObserver observer);
    // Once this returns, the observer is not called again (notifications already queued are dropped).
    void removeStatusObserver(ObserverToken token);

    // Stops the worker thread; afterwards nothing more is delivered and requests are dropped.
    void shutdown();

private:
    friend class TunnelProviderManager;
    friend class VpnConnection;
    friend class TunnelProviderSession;
    friend class tunnelprovider::Hub;
    struct Observer {
        QPointer<QObject> queue;
        bool onWorker = false;
        StatusObserver callback;
        std::shared_ptr<std::atomic<bool>> active;
    };

    explicit TunnelProviderSystem(TunnelProviderSettings settings);

    // Runs `work` on the worker thread (started at first use). Dropped after shutdown.
    void post(std::function<void(tunnelprovider::Hub &)> work);
    std::shared_ptr<tunnelprovider::LinkState> linkState(const QString &identifier) const;
    std::shared_ptr<tunnelprovider::LinkState> ensureLinkState(const QString &identifier);
    // Called on the worker thread when a configuration's status changed, or its stored form did.
    void remember(const TunnelProviderConfiguration &configuration);
    void notifyStatusChange(const QString &identifier);

    const TunnelProviderSettings m_settings;
    mutable std::mutex m_mutex;
    QThread *m_thread = nullptr;
    tunnelprovider::Hub *m_hub = nullptr;
    bool m_shutDown = false;
    QHash<QString, std::shared_ptr<tunnelprovider::LinkState>> m_states;
    QHash<QString, TunnelProviderConfiguration> m_stored;
    QHash<ObserverToken, Observer> m_observers;
    ObserverToken m_nextToken = 1;
};

}  // namespace mirrow::host
