#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "vpn/once.h"
#include "vpn/routing/route_mode_entry.h"

namespace mirrow::app {

class HostChannel;
class Listenable;
class PreferencesStore;
class TunnelStatus;
class VpnPresenter;
class VpnSettings;

// The routing choice (scope, method, split filter, DNS mode, proxy preference) as stored in the
// preferences and read once each, the catalogue of modes the settings screens offer, and the split rules:
// the user's, in memory and stored, and the ones last sent to the host. It sends the rules on `host`, reads
// whether the tunnel is up and publishes the global mode through `status`, tells `listeners` of a changed
// choice, reads the split flags of `settings` and writes them from the configuration, and shows the
// routing-rules notice through `presenter`.
class RoutingSettings {
public:
    RoutingSettings(HostChannel &host, TunnelStatus &status, Listenable &listeners, VpnSettings &settings,
                    VpnPresenter &presenter)
        : m_host(host), m_status(status), m_listeners(listeners), m_settings(settings), m_presenter(presenter)
    {
    }

    // The effective split filter: the chosen one while the filter is configurable, else by the scope.
    QString splitFilter() const;
    bool isProxyMode() const;
    QString routeScope() const;
    QString routeMethod() const;
    QString routeModeKey() const;
    QList<RouteModeEntry> routeModeCatalogue() const;
    QCoro::Task<> setGlobalMode(bool value);
    QCoro::Task<> setSplitFilter(QString value);
    QCoro::Task<> setProxyPreferred(bool value);
    void applySplitModeConfig();
    QJsonObject loadSplitRouteRules();
    QJsonObject &splitRouteRules();
    QCoro::Task<> saveSplitRouteRules();
    QCoro::Task<> pushSplitRules();
    const QVariantMap &lastRuleArgs() const { return m_lastRuleArgs; }

    std::optional<QString> splitFilterPref() const;
    QString chosenSplitFilter() const;
    std::optional<bool> globalModePref() const;
    bool globalMode() const;
    bool isGlobalMode() const;
    std::optional<QString> dnsModePref() const;
    QString dnsMode() const;
    std::optional<bool> proxyPreferredPref() const;
    bool proxyPreferred() const;

private:
    // A split-routing flag by name; one the flags do not hold counts as on.
    bool flag(const char *name) const;
    void publishGlobalMode();
    std::shared_ptr<PreferencesStore> preferences() const;

    HostChannel &m_host;
    TunnelStatus &m_status;
    Listenable &m_listeners;
    VpnSettings &m_settings;
    VpnPresenter &m_presenter;
    mutable Once<std::shared_ptr<PreferencesStore>> m_preferences;
    mutable Once<std::optional<QString>> m_splitFilterPref;
    mutable Once<QString> m_chosenSplitFilter;
    mutable Once<std::optional<bool>> m_globalModePref;
    mutable Once<bool> m_globalMode;
    mutable Once<std::optional<QString>> m_dnsModePref;
    mutable Once<QString> m_dnsMode;
    mutable Once<std::optional<bool>> m_proxyPreferredPref;
    mutable Once<bool> m_proxyPreferred;
    std::optional<QJsonObject> m_splitRouteRules;
    QVariantMap m_lastRuleArgs;
};

}  // namespace mirrow::app
