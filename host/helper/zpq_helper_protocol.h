#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace mirrow::host {

// An error the helper hands back as a value (the result of an update install).
struct HelperRemoteError {
    QString domain;
    int code = 0;
    QString localizedDescription;
};

// What the privileged helper serves, in the protocol's order. `path` is the absolute path of the core
// library that the helper drives. Each completion is called at most once, on the connection's thread,
// and not at all when the message fails (the proxy's error handler runs instead); callers bound every
// wait with their own time-out.
class ZPQHelperProtocol {
public:
    virtual ~ZPQHelperProtocol() = default;

    virtual void exitHelperWithCompletion(std::function<void()> completion) = 0;
    virtual void resetDNSWithCompletion(std::function<void(bool success)> completion) = 0;
    virtual void getVersionWithCompletion(std::function<void(QString version, QString build)> completion) = 0;
    virtual void access(const QString &path,
                        std::function<void(bool granted, QString first, QString second)> completion) = 0;
    virtual void tunnelInit(const QString &path, const QString &deviceApp, const QString &deviceName,
                            const QString &deviceBrand, const QString &deviceModel, const QString &deviceOsVersion,
                            std::function<void()> completion) = 0;
    virtual void getTunnelVersion(const QString &path, std::function<void(QString version)> completion) = 0;
    virtual void iosOn(const QString &path, const QString &tlsMode, const QString &dnsMode, bool useProxy,
                       std::function<void()> completion) = 0;
    virtual void iosOff(const QString &path, std::function<void()> completion) = 0;
    virtual void getStatusWithCompletion(std::function<void(bool up)> completion) = 0;
    virtual void setHive(const QString &path, const QString &ip, const QString &port, const QString &hive,
                         const QString &dnsProtocol, const QString &uploadSpeedLimit,
                         const QString &downloadSpeedLimit, const QString &ipv6Enable,
                         std::function<void()> completion) = 0;
    virtual void setToken(const QString &path, const QString &app, const QString &uid, const QString &token,
                          const QString &device, const QString &version, std::function<void()> completion) = 0;
    virtual void setForce(const QString &path, const QString &state, std::function<void()> completion) = 0;
    virtual void setRule(const QString &path, const QString &rules, std::function<void()> completion) = 0;
    virtual void setCidrRule(const QString &path, const QString &cidrRules, std::function<void()> completion) = 0;
    virtual void inAppUpdateWithPath(const QString &path, qint32 processID,
                                     std::function<void(std::optional<HelperRemoteError> error)> reply) = 0;
};

}  // namespace mirrow::host
