/*
 * Gives callers on any thread an editable copy of a configuration and a connection to act on it,
 * while the work itself is posted to the system's worker thread and done there by the hub. A
 * manager guards its copy with its own mutex, and requests carry values copied from it, not
 * references. Managers and connections hold the system weakly, so each operation locks that
 * pointer first and has its own answer for when the system is gone.
 */
#include "tunnel_provider.h"

#include "tunnel_provider_link.h"

namespace mirrow::host {

TunnelProviderManager::TunnelProviderManager(std::weak_ptr<TunnelProviderSystem> system,
                                             TunnelProviderConfiguration configuration)
    : m_system(std::move(system)), m_configuration(std::move(configuration)) {}

QString TunnelProviderManager::identifier() const {
    std::lock_guard lock(m_mutex);
    return m_configuration.identifier;
}

QString TunnelProviderManager::localizedDescription() const {
    std::lock_guard lock(m_mutex);
    return m_configuration.localizedDescription;
}

void TunnelProviderManager::setLocalizedDescription(const QString &text) {
    std::lock_guard lock(m_mutex);
    m_configuration.localizedDescription = text;
}

bool TunnelProviderManager::isEnabled() const {
    std::lock_guard lock(m_mutex);
    return m_configuration.enabled;
}

void TunnelProviderManager::setEnabled(bool enabled) {
    std::lock_guard lock(m_mutex);
    m_configuration.enabled = enabled;
}

std::optional<TunnelProviderProtocol> TunnelProviderManager::protocolConfiguration() const {
    std::lock_guard lock(m_mutex);
    return m_configuration.protocol;
}

void TunnelProviderManager::setProtocolConfiguration(std::optional<TunnelProviderProtocol> protocol) {
    std::lock_guard lock(m_mutex);
    m_configuration.protocol = std::move(protocol);
}

TunnelProviderConfiguration TunnelProviderManager::configuration() const {
    std::lock_guard lock(m_mutex);
    // The whole configuration is copied under one lock, so it is consistent; calling the single
    // getters in turn could mix values from before and after another thread's edit.
    return m_configuration;
}

std::shared_ptr<VpnConnection> TunnelProviderManager::connection() {
    // Each call makes a new session, which keeps this manager alive. shared_from_this() requires
    // the manager itself to be owned by a shared_ptr.
    return std::make_shared<TunnelProviderSession>(m_system, shared_from_this());
}

void TunnelProviderManager::saveToPreferences(TunnelCompletion completion) {
    auto system = m_system.lock();
    if (!system) {
        completion(
            vpnError(kVpnConfigurationReadWriteFailed, QStringLiteral("The VPN preferences are gone")));
        return;
    }
    // The copy is made now, on the calling thread, so edits made after this call are not part of
    // the save.
    system->post([configuration = configuration(), completion = std::move(completion)](
                     tunnelprovider::Hub &hub) { hub.save(configuration, completion); });
}

VpnStatus VpnConnection::status() const {
    auto system = m_system.lock();
    if (!system) return VpnStatus::Invalid;
    // Looked up by identifier, so separate sessions of one configuration see the same status. No
    // state for the identifier reads as Invalid.
    auto state = system->linkState(m_manager->identifier());
    return state ? state->load() : VpnStatus::Invalid;
}

void VpnConnection::startVPNTunnel(QVariantMap options, TunnelCompletion completion) {
    auto system = m_system.lock();
    if (!system) {
        completion(vpnError(kVpnConfigurationInvalid, QStringLiteral("The VPN preferences are gone")));
        return;
    }
    // The start carries the manager's full copy, unsaved edits included, where stop and send pass
    // only the identifier.
    system->post([snapshot = m_manager->configuration(), options = std::move(options),
                  completion = std::move(completion)](tunnelprovider::Hub &hub) {
        hub.start(snapshot, options, completion);
    });
}

void VpnConnection::stopVPNTunnel() {
    if (auto system = m_system.lock())
        system->post(
            [identifier = m_manager->identifier()](tunnelprovider::Hub &hub) { hub.stop(identifier); });
}

std::optional<TunnelError> TunnelProviderSession::sendProviderMessage(const QByteArray &message,
                                                                      ResponseHandler handler) {
    // Read once, because the status can change between comparisons: a tunnel going from
    // Reasserting to Connected midway could otherwise match none of the three and be refused.
    const VpnStatus current = status();
    const bool running = current == VpnStatus::Connecting || current == VpnStatus::Connected ||
                         current == VpnStatus::Reasserting;
    auto system = m_system.lock();
    if (!running || !system)
        return vpnError(kVpnConfigurationInvalid, QStringLiteral("The tunnel is not running"));
    system->post([identifier = m_manager->identifier(), message, handler = std::move(handler)](
                     tunnelprovider::Hub &hub) { hub.send(identifier, message, handler); });
    // No error means only that the message was queued. The tunnel may still end before the worker
    // reaches it, and from here on only the handler can tell.
    return std::nullopt;
}

}  // namespace mirrow::host
