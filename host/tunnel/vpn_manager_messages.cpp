// The settings the app pushes while the tunnel runs, and the STUN request through the tunnel.
#include "provider_messages.h"
#include "vpn_manager.h"

namespace mirrow::host {

namespace msg = providermessages;

// Stores the values before sending, so they count for the next start even if nothing is sent. An
// absent argument clears its property and is sent as null: an absent dnsProtocol makes the next
// start fall back to "tls", while an absent ip makes it refuse.
void VPNManager::setHive(Text ip, Text port, Text hive, Text dnsProtocol, Text uploadSpeedLimit,
                         Text downloadSpeedLimit, Text ipv6Enable, Completion completion) {
    setIp(ip);
    setPort(port);
    // The single argument selects the property setter, not this method again.
    setHive(hive);
    setDnsProtocol(dnsProtocol);
    setUploadSpeedLimit(uploadSpeedLimit);
    setDownloadSpeedLimit(downloadSpeedLimit);
    setIpv6Enable(ipv6Enable);
    sendSetting(QStringLiteral("sethive"),
                msg::settingMessage("sethive", {{"ip", ip},
                                                {"port", port},
                                                {"hive", hive},
                                                {"dnsProtocol", dnsProtocol},
                                                {"uploadSpeedLimit", uploadSpeedLimit},
                                                {"downloadSpeedLimit", downloadSpeedLimit},
                                                {"ipv6Enable", ipv6Enable}}),
                std::move(completion));
}

// A start requires all five values, so passing an absent one here makes the next start fail until
// it is set.
void VPNManager::setToken(Text app, Text uid, Text token, Text device, Text version, Completion completion) {
    setApp(app);
    setUid(uid);
    setToken(token);
    setDevice(device);
    setVersion(version);
    sendSetting(QStringLiteral("settoken"),
                msg::settingMessage(
                    "settoken",
                    {{"app", app}, {"uid", uid}, {"token", token}, {"device", device}, {"version", version}}),
                std::move(completion));
}

// The message names this value "state", whereas the start options carry the same property as
// "force".
void VPNManager::setForce(Text state, Completion completion) {
    setState(state);
    sendSetting(QStringLiteral("setforce"), msg::settingMessage("setforce", {{"state", state}}),
                std::move(completion));
}

// An absent text goes out as null and returns the next start to the default ".*".
void VPNManager::setRule(Text rules, Completion completion) {
    setRules(rules);
    sendSetting(QStringLiteral("setrule"), msg::settingMessage("setrule", {{"rules", rules}}),
                std::move(completion));
}

void VPNManager::setCidrRule(Text cidrRules, Completion completion) {
    // The extension takes address ranges only when it starts.
    setCidrRules(std::move(cidrRules));
    // An absent value makes the next start omit "cidrRules".
    completion(std::nullopt);
}

// The configuration is looked up before the connected flag is tested. A setter may not create or
// enable one, so without an enabled configuration it completes with "VPN Manager not found" even
// while disconnected; the stored values remain.
void VPNManager::sendSetting(const QString &action, QByteArray message, Completion completion) {
    // The message was written from this call's own values, so a later call cannot change it.
    reload(action, [weak = weak_from_this(), message, completion](auto configuration, auto error) {
        if (error) {
            completion(error);
            return;
        }
        auto self = weak.lock();
        if (!self) return;
        if (!self->connected()) {
            completion(std::nullopt);
            return;
        }
        // Provider messages need the session type; a null connection or one of another type gives
        // null here.
        auto session = std::dynamic_pointer_cast<TunnelProviderSession>(configuration->connection());
        if (!session) {
            completion(TunnelError{self->m_bundleIdentifier, -1, QStringLiteral("Invalid tunnel session")});
            return;
        }
        // The answer carries nothing the host needs; its arrival is the acknowledgement.
        if (auto sendError = session->sendProviderMessage(
                message, [completion](const std::optional<QByteArray> &) { completion(std::nullopt); }))
            completion(sendError);
    });
}

// Unlike sendSetting, this does not consult the connected flag: with an enabled configuration and
// a session, the request is handed over and the session decides. No property is read or changed,
// so the manager is not captured.
void VPNManager::sendStunRequest(Text server, Text port, bool preferIPv6, StunCompletion completion) {
    reload(QStringLiteral("sendStunRequest"),
           [server, port, preferIPv6, completion](auto configuration, auto error) {
               if (error) {
                   completion(std::nullopt, error);
                   return;
               }
               auto session = std::dynamic_pointer_cast<TunnelProviderSession>(configuration->connection());
               if (!session) {
                   completion(std::nullopt, TunnelError{QString::fromLatin1(msg::kStunErrorDomain), -1,
                                                        QStringLiteral("Invalid tunnel session")});
                   return;
               }
               // Made for each request and captured by the answer handler, so concurrent requests
               // each check their answer against their own id.
               const QString id = msg::newRequestId();
               auto sendError = session->sendProviderMessage(
                   msg::stunRequest(id, server, port, preferIPv6),
                   [id, completion](const std::optional<QByteArray> &answer) {
                       // The outcome holds a reply or an error, not both, which gives the
                       // completion its one-of-two promise.
                       auto outcome = msg::readStunReply(answer, id);
                       completion(std::move(outcome.reply), std::move(outcome.error));
                   });
               // Completing exactly once relies on the session either returning an error or
               // calling the answer handler, not both.
               if (sendError) completion(std::nullopt, sendError);
           });
}

}  // namespace mirrow::host
