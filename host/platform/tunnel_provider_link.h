#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

#include "tunnel_provider.h"
#include "tunnel_provider_wire.h"

namespace mirrow::host::platform {
class UnixStreamSocket;
}

// Inner workings of the tunnel-provider layer; everything here lives on the layer's worker thread.
namespace mirrow::host::tunnelprovider {

// What any thread may read of a configuration's connection.
struct LinkState {
    std::atomic<int> status{int(VpnStatus::Disconnected)};
    VpnStatus load() const { return VpnStatus(status.load(std::memory_order_acquire)); }
};

// The host's connection to the extension for one configuration.
class Link : public QObject {
    Q_OBJECT
public:
    using StatusChanged = std::function<void()>;

    Link(QString identifier, QString socketPath, std::shared_ptr<LinkState> state, StatusChanged onChange,
         QObject *parent);
    ~Link() override;

    // Connects when not connected. `settled` runs once, with true when the extension has told its status, or
    // with false when it cannot be reached (the reason is in lastError()).
    void connectIfNeeded(std::function<void(bool ready)> settled);
    bool isReady() const { return m_phase == Phase::Ready; }
    const QString &lastError() const { return m_lastError; }

    void start(const QVariantMap &options, TunnelCompletion completion);
    void stop();
    void send(const QByteArray &message, TunnelProviderSession::ResponseHandler handler);

private:
    enum class Phase { Idle, Connecting, Greeting, Ready };
    struct Pending {
        TunnelCompletion start;
        TunnelProviderSession::ResponseHandler response;
    };

    void onConnected();
    void onReadable();
    void handleFrame(const QJsonObject &frame);
    void write(const QJsonObject &frame);
    // Ends the connection: waiters learn it failed, pending requests are answered, the status drops.
    void fail(const QString &reason);
    void settle(bool ready);
    void setStatus(VpnStatus status);

    const QString m_identifier;
    const QString m_socketPath;
    std::shared_ptr<LinkState> m_state;
    StatusChanged m_onChange;
    platform::UnixStreamSocket *m_socket = nullptr;
    Phase m_phase = Phase::Idle;
    tunnelwire::FrameReader m_reader;
    QTimer m_greetingTimer;
    QList<std::function<void(bool)>> m_settleWaiters;
    QHash<qint64, Pending> m_pending;
    qint64 m_nextSeq = 1;
    QString m_lastError;
};

// The worker-thread side of TunnelProviderSystem: the preferences file and the links.
class Hub : public QObject {
    Q_OBJECT
public:
    Hub(std::weak_ptr<TunnelProviderSystem> system, TunnelProviderSettings settings);

    void load(TunnelProviderSystem::LoadCompletion completion);
    void save(const TunnelProviderConfiguration &configuration, TunnelCompletion completion);
    void start(const TunnelProviderConfiguration &snapshot, const QVariantMap &options,
               TunnelCompletion completion);
    void stop(const QString &identifier);
    void send(const QString &identifier, const QByteArray &message,
              TunnelProviderSession::ResponseHandler handler);

private:
    Link *linkFor(const QString &identifier);

    std::weak_ptr<TunnelProviderSystem> m_system;
    const TunnelProviderSettings m_settings;
    QHash<QString, Link *> m_links;
};

}  // namespace mirrow::host::tunnelprovider
