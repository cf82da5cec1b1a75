/*
 * Carries out load, save, start, stop and send requests by combining the stored configurations
 * with one link per configuration identifier. Load, save and start turn to the store first and
 * report its error before they touch a link. Links are created on first use and kept; they do the
 * talking to the extension and call back once they are ready or have failed. The system object
 * holds the status that is shared with other threads, and it is held weakly here and locked for
 * each use.
 */
#include <QPointer>

#include "tunnel_provider_link.h"
#include "tunnel_provider_store.h"

namespace mirrow::host::tunnelprovider {
namespace {

// Disconnecting is left out on purpose: a tunnel that is already going down needs no further stop.
bool isRunning(VpnStatus status) {
    return status == VpnStatus::Connecting || status == VpnStatus::Connected ||
           status == VpnStatus::Reasserting;
}

// Why the stored form of `snapshot` cannot start, or none.
std::optional<TunnelError> startRefusal(const QList<TunnelProviderConfiguration> &stored,
                                        const TunnelProviderConfiguration &snapshot, const QString &socket) {
    const auto found = std::find_if(stored.begin(), stored.end(),
                                    [&](const auto &item) { return item.identifier == snapshot.identifier; });
    if (found == stored.end())
        return vpnError(kVpnConfigurationInvalid, QStringLiteral("The VPN configuration is not saved"));
    // This comes before the enabled check, so a caller whose copy still says enabled, while the
    // stored one was switched off, is told that its copy is stale and not that the configuration
    // is disabled.
    if (*found != snapshot)
        return vpnError(kVpnConfigurationStale,
                        QStringLiteral("The VPN configuration changed since it was loaded"));
    if (!found->enabled)
        return vpnError(kVpnConfigurationDisabled, QStringLiteral("The VPN configuration is disabled"));
    if (!found->protocol || !found->protocol->serverAddress || found->protocol->serverAddress->isEmpty())
        return vpnError(kVpnConfigurationInvalid,
                        QStringLiteral("The VPN configuration has no server address"));
    if (socket.isEmpty())
        return vpnError(kVpnConfigurationInvalid, QStringLiteral("No packet-tunnel extension is installed"));
    return std::nullopt;
}

}  // namespace

Hub::Hub(std::weak_ptr<TunnelProviderSystem> system, TunnelProviderSettings settings)
    : m_system(std::move(system)), m_settings(std::move(settings)) {}

Link *Hub::linkFor(const QString &identifier) {
    // There is one link per identifier, so all requests for a configuration share one connection.
    // The hub is the link's parent and destroys it.
    if (Link *link = m_links.value(identifier)) return link;
    auto system = m_system.lock();
    if (!system) return nullptr;
    // The callback holds the system weakly; a strong pointer stored in the link would let the link
    // keep the system alive.
    auto notify = [weak = m_system, identifier] {
        if (auto owner = weak.lock()) owner->notifyStatusChange(identifier);
    };
    auto *link =
        new Link(identifier, m_settings.extensionSocket, system->ensureLinkState(identifier), notify, this);
    m_links.insert(identifier, link);
    return link;
}

void Hub::load(TunnelProviderSystem::LoadCompletion completion) {
    auto stored = tunnelstore::read(m_settings.dataFolder);
    if (auto *error = std::get_if<TunnelError>(&stored)) {
        completion({}, *error);
        return;
    }
    const auto list = std::get<QList<TunnelProviderConfiguration>>(stored);
    auto system = m_system.lock();
    if (!system) return;
    QList<Link *> links;
    for (const auto &configuration : list) {
        system->remember(configuration);
        links.append(linkFor(configuration.identifier));
    }
    // The lambda owns a copy of the list, so the managers describe the file as it was read, even
    // if a save happens while the links are still connecting.
    auto finish = [weak = m_system, list, completion] {
        QList<std::shared_ptr<TunnelProviderManager>> managers;
        for (const auto &configuration : list)
            managers.append(std::make_shared<TunnelProviderManager>(weak, configuration));
        completion(managers, std::nullopt);
    };
    // Without links no callback would ever count down to zero, so the empty result is delivered
    // here.
    if (list.isEmpty()) {
        finish();
        return;
    }
    // Each configuration's status should be known before the caller reads it.
    auto remaining = std::make_shared<qsizetype>(links.size());
    // A link that is already ready calls back inside this loop, which is why the counter holds the
    // full number beforehand. A failed connection counts as well, so an unreachable extension does
    // not fail the load: with three links, one ready, one failing and one slow, the count goes 3,
    // 2, 1, 0 and the slow one triggers finish.
    for (Link *link : links) {
        link->connectIfNeeded([remaining, finish](bool) {
            if (--*remaining == 0) finish();
        });
    }
}

void Hub::save(const TunnelProviderConfiguration &configuration, TunnelCompletion completion) {
    // The file is written first, so a configuration that could not be stored is neither remembered
    // nor acted on.
    if (auto error = tunnelstore::store(m_settings.dataFolder, configuration)) {
        completion(error);
        return;
    }
    auto system = m_system.lock();
    if (!system) return;
    system->remember(configuration);
    if (Link *link = linkFor(configuration.identifier)) {
        // A configuration that is switched off takes its tunnel down with it.
        if (!configuration.enabled && link->isReady() &&
            isRunning(system->linkState(configuration.identifier)->load()))
            link->stop();
        // The outcome is ignored because the save has already succeeded; the completion below does
        // not wait for the connection.
        link->connectIfNeeded([](bool) {});
    }
    completion(std::nullopt);
}

void Hub::start(const TunnelProviderConfiguration &snapshot, const QVariantMap &options,
                TunnelCompletion completion) {
    // The file is read afresh, so a change saved by another process is noticed and the snapshot is
    // compared with what is stored now.
    auto stored = tunnelstore::read(m_settings.dataFolder);
    if (auto *error = std::get_if<TunnelError>(&stored)) {
        completion(*error);
        return;
    }
    if (auto refusal = startRefusal(std::get<QList<TunnelProviderConfiguration>>(stored), snapshot,
                                    m_settings.extensionSocket)) {
        completion(refusal);
        return;
    }
    // The callback may run much later. The QPointer turns null if the link is destroyed before
    // that, where a plain pointer would dangle.
    QPointer<Link> link = linkFor(snapshot.identifier);
    if (!link) return;
    link->connectIfNeeded([link, options, completion](bool ready) {
        if (!link) return;
        if (!ready)
            completion(vpnError(kVpnConnectionFailed, link->lastError()));
        else
            link->start(options, completion);
    });
}

void Hub::stop(const QString &identifier) {
    QPointer<Link> link = linkFor(identifier);
    if (!link) return;
    // An idle link is connected first, since a stop can be written only once the extension has
    // told its status. If it cannot be reached, the stop is dropped.
    link->connectIfNeeded([link](bool ready) {
        if (link && ready) link->stop();
    });
}

void Hub::send(const QString &identifier, const QByteArray &message,
               TunnelProviderSession::ResponseHandler handler) {
    // Unlike start and stop, this neither creates a link nor connects one: a message needs a link
    // that is ready now, or the handler gets no response at once.
    Link *link = m_links.value(identifier);
    if (!link || !link->isReady()) {
        handler(std::nullopt);
        return;
    }
    link->send(message, std::move(handler));
}

}  // namespace mirrow::host::tunnelprovider
