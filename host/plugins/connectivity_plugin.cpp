#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMap>
#include <QNetworkInformation>
#include <QPointer>
#include <QTimer>

#include "first_frame.h"

#include "platform/connectivity.h"
#include "platform/interface_changes.h"
#include "platform/network_interfaces.h"
#include "platform/platform_registry.h"
#include "plugins.h"

namespace mirrow::host {

using platform::ConnectionKind;

QList<ConnectionKind> connectionKindsFrom(QNetworkInformation::Reachability reachability,
                                          QNetworkInformation::TransportMedium medium)
{
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    if (reachability == R::Disconnected)
        return {ConnectionKind::None};
    switch (medium) {
    case M::WiFi: return {ConnectionKind::Wifi};
    case M::Ethernet: return {ConnectionKind::Ethernet};
    case M::Cellular: return {ConnectionKind::Mobile};
    case M::Bluetooth:
    case M::Unknown: break;
    }
    // Reachable over something the backend cannot name, or not known at all.
    return {reachability == R::Unknown ? ConnectionKind::None : ConnectionKind::Other};
}

namespace {

// How often the interfaces are looked at again when the kernel's change notices cannot be had.
constexpr int kPollMs = 5000;
// A link coming up sends a burst of notices (the link, then each address): one read follows the burst.
constexpr int kNoticeSettleMs = 100;

class SystemConnectivity final : public QObject, public platform::Connectivity {
public:
    SystemConnectivity()
    {
        m_current = read();
        // The system's backend loads a stack of libraries; until the first screen is up, the interfaces
        // answer.
        engine::afterFirstFrame([self = QPointer<SystemConnectivity>(this)] {
            if (self)
                self->useSystemBackend();
        });
    }

    QList<ConnectionKind> current() const override { return m_current; }

    int subscribe(Listener listener) override
    {
        const int id = m_nextId++;
        m_listeners.insert(id, std::move(listener));
        return id;
    }
    void unsubscribe(int id) override { m_listeners.remove(id); }

private:
    // Qt's backend on Linux is NetworkManager's, over the system bus. Loading any backend maps every
    // network-information plug-in (the GLib one brings GIO and its stack, about 4 MB), so without
    // NetworkManager on the bus, where the default backend cannot load anyway, none is loaded and the
    // interfaces are read instead.
    static bool networkManagerRuns()
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        return bus.isConnected() && bus.interface() &&
               bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.NetworkManager")).value();
    }

    void useSystemBackend()
    {
        if (networkManagerRuns() && QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance()) {
            m_information = QNetworkInformation::instance();
            // Both signals of one change come together: one read follows them.
            m_changed.setSingleShot(true);
            m_changed.setInterval(0);
            connect(&m_changed, &QTimer::timeout, this, [this] { refresh(); });
            const auto changed = [this] { m_changed.start(); };
            connect(m_information, &QNetworkInformation::reachabilityChanged, this, changed);
            connect(m_information, &QNetworkInformation::transportMediumChanged, this, changed);
        } else if (auto *notices = new InterfaceChanges(this); notices->isListening()) {
            // Nothing wakes the program while the interfaces stay as they are.
            m_changed.setSingleShot(true);
            m_changed.setInterval(kNoticeSettleMs);
            connect(&m_changed, &QTimer::timeout, this, [this] { refresh(); });
            connect(notices, &InterfaceChanges::changed, &m_changed, qOverload<>(&QTimer::start));
        } else {
            delete notices;
            m_poll.setInterval(kPollMs);
            connect(&m_poll, &QTimer::timeout, this, [this] { refresh(); });
            m_poll.start();
        }
        refresh();
    }

    QList<ConnectionKind> read() const
    {
        if (m_information) {
            const auto kinds = connectionKindsFrom(m_information->reachability(), m_information->transportMedium());
            // A backend that knows nothing yet says less than the interfaces do.
            if (m_information->reachability() != QNetworkInformation::Reachability::Unknown)
                return kinds;
        }
        return connectionKindsFromInterfaces(readNetworkInterfaces());
    }

    void refresh()
    {
        const auto kinds = read();
        if (kinds == m_current)
            return;
        m_current = kinds;
        const auto listeners = m_listeners;
        for (const auto &listener : listeners)
            listener(kinds);
    }

    QNetworkInformation *m_information = nullptr;
    QTimer m_changed;
    QTimer m_poll;
    QList<ConnectionKind> m_current;
    QMap<int, Listener> m_listeners;
    int m_nextId = 1;
};

}  // namespace

void registerConnectivity(engine::PluginRegistrar *)
{
    platform::registry().provide<platform::Connectivity>(std::make_shared<SystemConnectivity>());
}

}  // namespace mirrow::host
