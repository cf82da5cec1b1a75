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

class PreferencesStore;
class VpnController;

// The routing choice (scope, method, split filter, DNS mode, proxy preference) as stored in the
// preferences and read once each, the catalogue of modes the settings screens offer, and the split rules:
// the user's, in memory and stored, and the ones last sent to the host.
class RoutingSettings {
public:
    explicit RoutingSettings(VpnController &vpn) : m_vpn(vpn) {}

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
    void publishGlobalMode();
    std::shared_ptr<PreferencesStore> preferences() const;

    VpnController &m_vpn;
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
