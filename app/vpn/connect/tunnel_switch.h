#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "hive_node.h"

namespace mirrow::app {

class UserModel;
class VpnController;

// Pushes the session, the node and the routing scope to the host and switches the tunnel on and off,
// polling the host's status until it answers as asked (a bounded number of times). It keeps what it last
// sent, so the host gets a value only when it changed, and the code of the last failed start.
class TunnelSwitch {
public:
    explicit TunnelSwitch(VpnController &vpn) : m_vpn(vpn) {}

    void setUserModel(UserModel *users);
    QCoro::Task<> pushToken();
    QCoro::Task<> pushNode(std::optional<HiveNode> node);
    QCoro::Task<> applyRouting(bool reconnect);
    QCoro::Task<std::optional<QString>> turnOn(bool markVerified);
    QCoro::Task<> turnOff(bool notify);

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

    VpnController &m_vpn;
    QPointer<UserModel> m_users;
    QVariantMap m_lastTokenArgs;
    QVariantMap m_lastHiveArgs;
    QVariantMap m_lastForceArgs;
    std::optional<QString> m_lastErrorCode;
    QString m_tlsMode = QStringLiteral("31");
    bool m_reconnectOwed = false;
};

}  // namespace mirrow::app
