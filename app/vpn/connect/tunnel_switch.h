#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "hive_node.h"

namespace mirrow::app {

class HostChannel;
class Listenable;
class RoutingSettings;
class TunnelStatus;
class TunnelVerifier;
class UserModel;
class VpnSettings;
struct TunnelLocks;

// Pushes the session, the node and the routing scope to the host and switches the tunnel on and off,
// polling the host's status until it answers as asked (a bounded number of times). It keeps what it last
// sent, so the host gets a value only when it changed, and the code of the last failed start.
// It calls the host on `host` under `locks`, keeps the tunnel's state in `status` and tells `listeners`;
// "set_hive" carries `chosenNode`'s node and the routing choice `routing`'s, which also sends the split
// rules; a tunnel that came up is checked by `verifier`, and switched off again when it failed and
// `settings` says so.
class TunnelSwitch : public QObject {
public:
    TunnelSwitch(HostChannel &host, TunnelLocks &locks, TunnelStatus &status, Listenable &listeners,
                 const ChosenNode &chosenNode, const VpnSettings &settings, RoutingSettings &routing,
                 TunnelVerifier &verifier)
        : m_host(host), m_locks(locks), m_status(status), m_listeners(listeners), m_chosenNode(chosenNode),
          m_settings(settings), m_routing(routing), m_verifier(verifier)
    {
    }

    void setUserModel(UserModel *users);
    QCoro::Task<> pushToken();
    QCoro::Task<> pushNode(std::optional<HiveNode> node);
    QCoro::Task<> applyRouting(bool reconnect);
    QCoro::Task<std::optional<QString>> turnOn(bool markVerified);
    QCoro::Task<> turnOff(bool notify);
    // Asks the host whether the tunnel is up. A failed call keeps the state unless a fallback is given.
    QCoro::Task<> refreshStatus(bool notify, std::optional<bool> fallback, bool startProbe);

    const QVariantMap &lastTokenArgs() const { return m_lastTokenArgs; }
    const QVariantMap &lastHiveArgs() const { return m_lastHiveArgs; }
    const QVariantMap &lastForceArgs() const { return m_lastForceArgs; }
    bool reconnectOwed() const { return m_reconnectOwed; }
    const std::optional<QString> &lastErrorCode() const { return m_lastErrorCode; }
    const QString &tlsMode() const { return m_tlsMode; }

private:
    QCoro::Task<> sendHive(QVariantMap arguments);
    QCoro::Task<> pollStatus(bool untilUp);
    QCoro::Task<> disconnectIfUnverified(QCoro::Task<> pass);

    HostChannel &m_host;
    TunnelLocks &m_locks;
    TunnelStatus &m_status;
    Listenable &m_listeners;
    const ChosenNode &m_chosenNode;
    const VpnSettings &m_settings;
    RoutingSettings &m_routing;
    TunnelVerifier &m_verifier;
    QPointer<UserModel> m_users;
    QVariantMap m_lastTokenArgs;
    QVariantMap m_lastHiveArgs;
    QVariantMap m_lastForceArgs;
    std::optional<QString> m_lastErrorCode;
    QString m_tlsMode = QStringLiteral("31");
    bool m_reconnectOwed = false;
};

}  // namespace mirrow::app
