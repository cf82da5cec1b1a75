/*
 * Turns calls on the ZPQHelperProtocol interface into messages on a connection. Each override
 * packs its arguments into a JSON array and gives call() a handler that unpacks the reply. call()
 * takes the selector and the reply kinds from the method table, and runs the handler only when the
 * reply fits those kinds. The handlers can therefore read values by position without checking them
 * again.
 */
#include "zpq_helper_proxy.h"

#include <QJsonObject>

#include "zpq_helper_methods.h"

namespace mirrow::host {
namespace {

using namespace Qt::StringLiterals;
using Values = QJsonArray;

// Encodes each method's arguments and checks its reply against the protocol table before the
// completion sees it.
class HelperProxy final : public ZPQHelperProtocol {
public:
    explicit HelperProxy(std::shared_ptr<xpc::XpcRemoteProxy> remote) : m_remote(std::move(remote)) {}

    void exitHelperWithCompletion(std::function<void()> completion) override
    {
        // Empty braces make an empty argument array, in line with the row's empty argument kinds.
        call("exitHelperWithCompletion"_L1, {}, done(std::move(completion)));
    }
    void resetDNSWithCompletion(std::function<void(bool)> completion) override
    {
        call("resetDNSWithCompletion"_L1, {}, [completion](const Values &v) {
            if (completion)
                completion(v.at(0).toBool());
        });
    }
    void getVersionWithCompletion(std::function<void(QString, QString)> completion) override
    {
        // The row's "ss" fixes the order: the version comes first, then the build.
        call("getVersionWithCompletion"_L1, {}, [completion](const Values &v) {
            if (completion)
                completion(v.at(0).toString(), v.at(1).toString());
        });
    }
    void access(const QString &path, std::function<void(bool, QString, QString)> completion) override
    {
        // Three values arrive, as "bss" demands: the flag, then two texts that are passed on as
        // they are.
        call("access"_L1, {path}, [completion](const Values &v) {
            if (completion)
                completion(v.at(0).toBool(), v.at(1).toString(), v.at(2).toString());
        });
    }
    void tunnelInit(const QString &path, const QString &deviceApp, const QString &deviceName,
                    const QString &deviceBrand, const QString &deviceModel, const QString &deviceOsVersion,
                    std::function<void()> completion) override
    {
        // The path goes first, then the device texts in the selector's order. All six are texts,
        // so swapping two would still fit the kinds; only this order keeps them apart.
        call("tunnelInit"_L1, {path, deviceApp, deviceName, deviceBrand, deviceModel, deviceOsVersion},
             done(std::move(completion)));
    }
    void getTunnelVersion(const QString &path, std::function<void(QString)> completion) override
    {
        call("getTunnelVersion"_L1, {path}, [completion](const Values &v) {
            if (completion)
                completion(v.at(0).toString());
        });
    }
    void iosOn(const QString &path, const QString &tlsMode, const QString &dnsMode, bool useProxy,
               std::function<void()> completion) override
    {
        // useProxy travels as a JSON flag, not as a text, to fit the final 'b' of "sssb".
        call("iosOn"_L1, {path, tlsMode, dnsMode, useProxy}, done(std::move(completion)));
    }
    void iosOff(const QString &path, std::function<void()> completion) override
    {
        call("iosOff"_L1, {path}, done(std::move(completion)));
    }
    void getStatusWithCompletion(std::function<void(bool)> completion) override
    {
        call("getStatusWithCompletion"_L1, {}, [completion](const Values &v) {
            if (completion)
                completion(v.at(0).toBool());
        });
    }
    void setHive(const QString &path, const QString &ip, const QString &port, const QString &hive,
                 const QString &dnsProtocol, const QString &uploadSpeedLimit, const QString &downloadSpeedLimit,
                 const QString &ipv6Enable, std::function<void()> completion) override
    {
        // call() compares only replies with the table, so the order and the types of these eight
        // arguments rest on this line.
        call("setHive"_L1, {path, ip, port, hive, dnsProtocol, uploadSpeedLimit, downloadSpeedLimit, ipv6Enable},
             done(std::move(completion)));
    }
    void setToken(const QString &path, const QString &app, const QString &uid, const QString &token,
                  const QString &device, const QString &version, std::function<void()> completion) override
    {
        call("setToken"_L1, {path, app, uid, token, device, version}, done(std::move(completion)));
    }
    void setForce(const QString &path, const QString &state, std::function<void()> completion) override
    {
        call("setForce"_L1, {path, state}, done(std::move(completion)));
    }
    void setRule(const QString &path, const QString &rules, std::function<void()> completion) override
    {
        call("setRule"_L1, {path, rules}, done(std::move(completion)));
    }
    void setCidrRule(const QString &path, const QString &cidrRules, std::function<void()> completion) override
    {
        call("setCidrRule"_L1, {path, cidrRules}, done(std::move(completion)));
    }
    void inAppUpdateWithPath(const QString &path, qint32 processID,
                             std::function<void(std::optional<HelperRemoteError>)> reply) override
    {
        // The process number becomes a JSON number; a double holds any 32-bit integer exactly.
        call("inAppUpdateWithPath"_L1, {path, processID}, [reply](const Values &v) {
            if (!reply)
                return;
            // Kind 'e' lets null through as well as an object. Null must be split off first, or it
            // would reach the caller as an error with empty fields.
            if (v.at(0).isNull()) {
                reply(std::nullopt);
                return;
            }
            // The kind check has already found both texts and a 32-bit code, so none of these
            // conversions falls back to a default.
            const QJsonObject error = v.at(0).toObject();
            reply(HelperRemoteError{error.value("domain"_L1).toString(), error.value("code"_L1).toInt(),
                                    error.value("description"_L1).toString()});
        });
    }

private:
    // Wraps a completion that takes nothing as a reply handler. It serves the methods whose reply
    // kinds are empty, so the array it ignores has no values. An empty completion is allowed and
    // skipped, as in the handlers above.
    static std::function<void(const Values &)> done(std::function<void()> completion)
    {
        return [completion = std::move(completion)](const Values &) {
            if (completion)
                completion();
        };
    }

    void call(QLatin1StringView name, const Values &args, std::function<void(const Values &)> onReply)
    {
        // Overrides pass the short name, and the row gives the full selector to send: "access"
        // goes out as "access:completion:".
        const HelperMethod *method = findHelperMethod(name);
        // The name must be in the table, as the row is used right below. Q_ASSERT tests this in
        // debug builds only, so a new override needs its row first.
        Q_ASSERT(method);
        // The handler captures the kinds and the completion but not this object, so it can still
        // run after the HelperProxy is gone. The kinds are a view of a literal in the table and
        // stay valid.
        m_remote->send(method->selector, args, [kinds = method->replyKinds, onReply](const Values &values) {
            // A getVersion reply with one text fails against "ss": false goes back to the sender
            // of the message and the completion is not called.
            if (!matchesKinds(values, kinds))
                return false;
            onReply(values);
            return true;
        });
    }

    std::shared_ptr<xpc::XpcRemoteProxy> m_remote;
};

}  // namespace

xpc::XpcInterface zpqHelperInterface() { return {QString(kHelperProtocolName)}; }

std::shared_ptr<ZPQHelperProtocol> helperProxy(const std::shared_ptr<xpc::XpcConnection> &connection,
                                               xpc::XpcErrorHandler errorHandler)
{
    auto remote = xpc::remoteObjectProxyWithErrorHandler(connection, QString(kHelperProtocolName),
                                                         std::move(errorHandler));
    // Without a remote object there is no proxy; the caller has to test the result for null.
    if (!remote)
        return nullptr;
    return std::make_shared<HelperProxy>(std::move(remote));
}

}  // namespace mirrow::host
