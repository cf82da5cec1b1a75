#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace mirrow::app {

// What the remote configuration decides for the tunnel: the kinds of split routing offered and the
// internet probe's settings. The controller owns one and hands it to its parts; each application of the
// configuration writes it through the controller, and everything else only reads it.
class VpnSettings {
public:
    VpnSettings();

    // Split-routing feature flags, by name, with their defaults until a configuration says otherwise.
    const QHash<QString, bool> &splitFlags() const { return m_splitFlags; }
    // One flag; a name the flags do not hold counts as on.
    bool splitFlag(const QString &name) const { return m_splitFlags.value(name, true); }
    // Writes the flags from the remote configuration's "routing_modes"; none restores the defaults.
    void setSplitFlagsFrom(const std::optional<QJsonObject> &routingModes);

    // The URLs the probe fetches through the tunnel.
    const QStringList &testDomains() const { return m_testDomains; }
    bool probeEnabled() const { return m_probeEnabled; }
    // A tunnel the probe could not verify is switched off (else it stays up, marked unverified).
    bool disconnectOnProbeFailure() const { return m_disconnectOnProbeFailure; }
    void setInternetTestValues(QStringList testDomains, bool probeEnabled, bool disconnectOnProbeFailure);

private:
    QHash<QString, bool> m_splitFlags;
    QStringList m_testDomains;
    bool m_probeEnabled = false;
    bool m_disconnectOnProbeFailure = false;
};

}  // namespace mirrow::app
