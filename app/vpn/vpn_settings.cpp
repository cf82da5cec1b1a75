/*
 * Turns the remote configuration's routing modes into a table of named flags and stores the
 * internet probe's values beside it. Without routing modes the built-in table comes back whole;
 * with them the same six keys are overwritten, so no flag survives from an earlier configuration.
 */
#include "vpn_settings.h"

#include "core/values/server_values.h"
#include "core/values/text_forms.h"

namespace mirrow::app {
namespace {

const QString kSplitModeAvailable = QStringLiteral("split_mode_available");

// Until a configuration says otherwise every kind of split routing is offered.
QHash<QString, bool> defaultSplitFlags()
{
    return {
        {kSplitModeAvailable, true},
        {QStringLiteral("split_app_mode_enabled"), true},
        {QStringLiteral("split_mode_default"), false},
        {QStringLiteral("split_domain_mode_enabled"), true},
        {QStringLiteral("split_domain_mode_dynamic"), true},
        {QStringLiteral("split_mode_configurable"), true},
    };
}

}  // namespace

VpnSettings::VpnSettings() : m_splitFlags(defaultSplitFlags()) {}

void VpnSettings::setSplitFlagsFrom(const std::optional<QJsonObject> &routingModes)
{
    if (!routingModes) {
        m_splitFlags = defaultSplitFlags();
        return;
    }
    // Lower case makes the comparisons below ignore case: "Dynamic" selects the same mode as
    // "dynamic".
    const QString domain = textForm(routingModes->value(QLatin1String("split_domain")).toVariant()).toLower();
    const bool appRules = parseFlag(routingModes->value(QLatin1String("split_app")).toVariant());
    const bool off = domain == QLatin1String("off");
    const bool dynamic = domain == QLatin1String("dynamic");
    // The domain mode alone sets five flags; only the app flag is independent of it. "off" gives
    // available false and default true, "dynamic" gives available true and default false, and
    // other text leaves splitting available but neither dynamic nor configurable.
    m_splitFlags.insert(kSplitModeAvailable, !off);
    m_splitFlags.insert(QStringLiteral("split_app_mode_enabled"), appRules);
    m_splitFlags.insert(QStringLiteral("split_mode_default"), !dynamic);
    m_splitFlags.insert(QStringLiteral("split_domain_mode_enabled"), !off);
    m_splitFlags.insert(QStringLiteral("split_domain_mode_dynamic"), dynamic);
    m_splitFlags.insert(QStringLiteral("split_mode_configurable"), dynamic);
}

void VpnSettings::setInternetTestValues(QStringList testDomains, bool probeEnabled, bool disconnectOnProbeFailure)
{
    m_testDomains = std::move(testDomains);
    m_probeEnabled = probeEnabled;
    m_disconnectOnProbeFailure = disconnectOnProbeFailure;
}

}  // namespace mirrow::app
