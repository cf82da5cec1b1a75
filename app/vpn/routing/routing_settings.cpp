// The routing choice (scope, method, split filter), the catalogue of modes the settings screens offer, and
// the split rules that reach the host.
#include <QJsonDocument>

#include "channels/vpn_channel_contract.h"
#include "core/analytics/analytics_service.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/identity/app_identity.h"
#include "core/logs/app_log.h"
#include "core/logs/caught.h"
#include "core/logs/log_shipping_agent.h"
#include "core/prefs/preferences_store.h"
#include "core/listenable.h"
#include "core/service_locator.h"
#include "vpn/host_backend.h"
#include "vpn/host_channel.h"
#include "vpn/routing/split_rules.h"
#include "vpn/routing/stored_split_rules.h"
#include "routing_settings.h"
#include "vpn/tunnel_status.h"
#include "vpn/vpn_presenter.h"
#include "vpn/vpn_settings.h"

namespace mirrow::app {
namespace {

const QString kGlobalModeProperty = QStringLiteral("global_mode");
const QString kGlobalModeKey = QStringLiteral("globalMode");
const QString kProxyPreferredKey = QStringLiteral("proxyPreferred");
const QString kDnsModeKey = QStringLiteral("dnsMode");
const QString kSplitModeFilterKey = QStringLiteral("splitModeFilter");
const QString kDefaultDnsMode = QStringLiteral("hide");
const QString kSplitModeAvailable = QStringLiteral("split_mode_available");
const QString kDomainIncluded = QStringLiteral("domain_included");

// None when the configuration holds no text under the key, which the split rules treat differently
// from an empty text.
std::optional<QString> configText(const char *key) { return RemoteConfig::instance().value(QLatin1String(key)); }

// With kind "domain" it accepts "domain_included" and "domain_excluded". An empty filter belongs
// to no kind.
bool isSplitFilterOf(const QString &filter, const char *kind)
{
    return filter == QLatin1String(kind) + QStringLiteral("_included") ||
           filter == QLatin1String(kind) + QStringLiteral("_excluded");
}

// The arguments are taken by value because the task is detached: its frame must own the store and
// both texts after the caller has returned.
QCoro::Task<> storeText(std::shared_ptr<PreferencesStore> store, QString key, QString text)
{
    co_await store->prefsSetString(key, text);
}

// A stored value of another kind counts as none: the defaults are what a fresh install has.
template <typename Read>
auto readPreference(const std::shared_ptr<PreferencesStore> &store, Read read) -> decltype(read(*store))
{
    // Without a store, as after a failed read, the result is none, so each getter falls back to
    // its default instead of failing.
    if (!store)
        return std::nullopt;
    try {
        return read(*store);
    } catch (...) {
        logCaught(QStringLiteral("Reading a tunnel preference"));
        return std::nullopt;
    }
}

}  // namespace

bool RoutingSettings::flag(const char *name) const { return m_settings.splitFlag(QLatin1String(name)); }

std::shared_ptr<PreferencesStore> RoutingSettings::preferences() const
{
    return m_preferences.get([]() -> std::shared_ptr<PreferencesStore> {
        auto &locator = ServiceLocator::instance();
        // The locator is asked for the store only when it reports it ready. A null result is
        // allowed: reads then give none and the setters change the choice in memory without
        // writing it.
        if (!locator.isReady<PreferencesStore>())
            return nullptr;
        return locator.get<PreferencesStore>();
    });
}

std::optional<QString> RoutingSettings::splitFilterPref() const
{
    return m_splitFilterPref.get([this] {
        return readPreference(preferences(), [](PreferencesStore &s) { return s.prefsGetString(kSplitModeFilterKey); });
    });
}

QString RoutingSettings::chosenSplitFilter() const
{
    return m_chosenSplitFilter.get([this] {
        // A stored filter wins even when it is empty, so an explicit "no filter" survives a
        // restart. Only when nothing is stored does the scope decide: no filter for global mode,
        // "domain_included" for split mode.
        if (auto stored = splitFilterPref())
            return *stored;
        return isGlobalMode() ? QString() : kDomainIncluded;
    });
}

std::optional<bool> RoutingSettings::globalModePref() const
{
    return m_globalModePref.get([this] {
        return readPreference(preferences(), [](PreferencesStore &s) { return s.prefsGetBool(kGlobalModeKey); });
    });
}

// The user's own choice, whatever the configuration permits; global when nothing is stored. Code
// that acts on the scope goes through isGlobalMode() instead.
bool RoutingSettings::globalMode() const
{
    return m_globalMode.get([this] { return globalModePref().value_or(true); });
}

bool RoutingSettings::isGlobalMode() const
{
    // While split mode is not available the answer is global, but the stored choice is left alone
    // and counts again as soon as the flag returns.
    return m_settings.splitFlag(kSplitModeAvailable) ? globalMode() : true;
}

std::optional<QString> RoutingSettings::dnsModePref() const
{
    return m_dnsModePref.get([this] {
        return readPreference(preferences(), [](PreferencesStore &s) { return s.prefsGetString(kDnsModeKey); });
    });
}

QString RoutingSettings::dnsMode() const
{
    return m_dnsMode.get([this] { return dnsModePref().value_or(kDefaultDnsMode); });
}

std::optional<bool> RoutingSettings::proxyPreferredPref() const
{
    return m_proxyPreferredPref.get([this] {
        return readPreference(preferences(), [](PreferencesStore &s) { return s.prefsGetBool(kProxyPreferredKey); });
    });
}

bool RoutingSettings::proxyPreferred() const
{
    return m_proxyPreferred.get([this] { return proxyPreferredPref().value_or(false); });
}

QString RoutingSettings::splitFilter() const
{
    if (flag("split_mode_configurable"))
        return chosenSplitFilter();
    return isGlobalMode() ? QString() : kDomainIncluded;
}

// Only the helper backend has a proxy mode. There, split scope forces it even without the user's
// preference: with proxyPreferred false and global mode off the method is still "proxy". A legacy
// system forces it too, which is why the catalogue drops "global_tun" there.
bool RoutingSettings::isProxyMode() const
{
    if (!HostBackend::helper())
        return false;
    return proxyPreferred() || AppIdentity::isLegacyOs() || !isGlobalMode();
}

QString RoutingSettings::routeScope() const
{
    // A filter is enough to make the scope split: with global mode on and the filter
    // "domain_included" the result is "split", not "global".
    return !isGlobalMode() || !splitFilter().isEmpty() ? QStringLiteral("split") : QStringLiteral("global");
}

QString RoutingSettings::routeMethod() const
{
    if (isProxyMode())
        return QStringLiteral("proxy");
    return HostBackend::packetTunnel() ? QStringLiteral("net_ext") : QStringLiteral("tun");
}

// Joins scope, method and filter, for example "split" + "proxy" + "domain_included" to
// "split_proxy_domain_included", or plain "global_tun" without a filter. pushSplitRules() looks up
// both the catalogue entry and the user's stored rules by this text, so changing its form would
// cut stored rules off from their mode.
QString RoutingSettings::routeModeKey() const
{
    QString key = routeScope() + QLatin1Char('_') + routeMethod();
    if (const QString filter = splitFilter(); !filter.isEmpty())
        key += QLatin1Char('_') + filter;
    return key;
}

// Builds the list anew from the backend and the current flags. Global entries leave `available`
// unset, while split entries carry their flag's value, so a disabled split mode is still listed
// and marked unavailable rather than left out.
QList<RouteModeEntry> RoutingSettings::routeModeCatalogue() const
{
    const bool helper = HostBackend::helper();
    const bool splitDefault = flag("split_mode_default");
    QList<RouteModeEntry> catalogue;
    auto split = [&](const QString &method, const QString &filter, bool available, bool withDefaultKey) {
        RouteModeEntry entry{QStringLiteral("split_") + method + QLatin1Char('_') + filter, false, method, filter,
                             available, std::nullopt};
        // The translation key names the method without the filter, for example "split_proxy", and
        // only the included entry can get it, while "split_mode_default" is on.
        if (withDefaultKey && splitDefault)
            entry.defaultTranslationKey = QStringLiteral("split_") + method;
        catalogue.append(entry);
    };
    const QString method = helper ? QStringLiteral("proxy") : QStringLiteral("net_ext");
    if (helper) {
        if (!AppIdentity::isLegacyOs())
            catalogue.append({QStringLiteral("global_tun"), true, QStringLiteral("tun"), {}, {}, {}});
        catalogue.append({QStringLiteral("global_proxy"), true, QStringLiteral("proxy"), {}, {}, {}});
    } else {
        catalogue.append({QStringLiteral("global_net_ext"), true, QStringLiteral("net_ext"), {}, {}, {}});
    }
    // The two filters hang on different flags: the included list on the domain mode itself, the
    // excluded one on the dynamic rules.
    split(method, kDomainIncluded, flag("split_domain_mode_enabled"), true);
    split(method, QStringLiteral("domain_excluded"), flag("split_domain_mode_dynamic"), false);
    return catalogue;
}

// Publishes the effective mode, not the raw choice, so a user who chose split while it is
// unavailable is reported as global. Analytics gets it as text, the log attributes as a boolean.
// The analytics call is detached and nothing waits for it.
void RoutingSettings::publishGlobalMode()
{
    const bool effective = isGlobalMode();
    if (auto service = m_status.analytics())
        detach(service->setAnalyticsUserProperty(kGlobalModeProperty,
                                                 effective ? QStringLiteral("true") : QStringLiteral("false")));
    mergeLogAttributes({{kGlobalModeProperty, effective}});
}

// An unchanged value is skipped only when analytics and the log attributes both carry the property
// already. The first call therefore publishes even if it changes nothing, and without an analytics
// service no call is skipped.
QCoro::Task<> RoutingSettings::setGlobalMode(bool value)
{
    auto service = m_status.analytics();
    const bool published = service && service->userProperties().contains(kGlobalModeProperty) &&
                           logAttributes().contains(kGlobalModeProperty);
    if (value == globalMode() && published)
        co_return;
    // Memory changes before the listeners are told, so they read the new mode, and the write comes
    // last, so nobody waits for the store to see it.
    m_globalMode.set(value);
    const bool effective = isGlobalMode();
    publishGlobalMode();
    m_listeners.notifyListeners();
    // The effective mode is what gets stored: choosing false while split mode is unavailable keeps
    // false in memory but writes true.
    if (auto store = preferences())
        co_await store->prefsSetBool(QStringLiteral("globalMode"), effective);
}

// Compares with the chosen filter but stores the effective one. While the filter is not
// configurable, the stored text follows the scope whatever `value` was.
QCoro::Task<> RoutingSettings::setSplitFilter(QString value)
{
    if (value == chosenSplitFilter())
        co_return;
    m_chosenSplitFilter.set(value);
    const QString effective = splitFilter();
    m_listeners.notifyListeners();
    if (auto store = preferences())
        co_await store->prefsSetString(QStringLiteral("splitModeFilter"), effective);
}

QCoro::Task<> RoutingSettings::setProxyPreferred(bool value)
{
    if (value == proxyPreferred())
        co_return;
    m_proxyPreferred.set(value);
    m_listeners.notifyListeners();
    if (auto store = preferences())
        co_await store->prefsSetBool(QStringLiteral("proxyPreferred"), value);
}

// Takes over the configuration's split flags, then drops a split choice they no longer allow. The
// flags must be set first, because splitFilter() and the checks below read them.
void RoutingSettings::applySplitModeConfig()
{
    m_settings.setSplitFlagsFrom(RemoteConfig::instance().derived().routingModes);
    // Nothing needs resetting here: isGlobalMode() already answers global while this flag is off.
    if (!flag("split_mode_available"))
        return;
    const QString filter = splitFilter();
    // An empty filter, or one of another kind, has no flag of its own and stays enabled.
    bool enabled = true;
    if (isSplitFilterOf(filter, "apps"))
        enabled = flag("split_app_mode_enabled");
    else if (isSplitFilterOf(filter, "domain"))
        enabled = flag("split_domain_mode_enabled");
    if (enabled)
        return;
    // QCoro tasks start running at once, so both choices have changed in memory when this method
    // returns; only the writes may still be under way.
    detach(setSplitFilter(QString()));
    detach(setGlobalMode(true));
}

// Reads the store on every call and replaces the rules in memory, including edits not yet saved.
// Every path, the failing one too, leaves m_splitRouteRules set, which splitRouteRules() needs for
// its dereference.
QJsonObject RoutingSettings::loadSplitRouteRules()
{
    try {
        auto store = preferences();
        const std::optional<QString> stored =
            store ? store->prefsGetString(QLatin1String(kSplitRouteRulesKey)) : std::nullopt;
        QJsonObject rules;
        if (!stored) {
            // With nothing stored, the defaults are used and also written back, so later loads
            // decode them like the user's own rules. The write is detached, as this method is no
            // coroutine.
            rules = defaultSplitRouteRules();
            if (store)
                detach(storeText(store, QLatin1String(kSplitRouteRulesKey),
                                 QString::fromUtf8(QJsonDocument(rules).toJson(QJsonDocument::Compact))));
        } else {
            rules = decodeSplitRouteRules(*stored);
        }
        m_splitRouteRules = rules;
        return rules;
    } catch (...) {
        logCaught(QStringLiteral("Loading the split-route rules"));
        // Unreadable rules count as empty for this run. The stored text is not overwritten here.
        m_splitRouteRules = QJsonObject();
        return {};
    }
}

// Loads on first use and hands out the object itself: edits through the reference stay in memory
// until saveSplitRouteRules() writes them.
QJsonObject &RoutingSettings::splitRouteRules()
{
    if (!m_splitRouteRules)
        loadSplitRouteRules();
    return *m_splitRouteRules;
}

QCoro::Task<> RoutingSettings::saveSplitRouteRules()
{
    // The text is made before the first suspension, so an edit during the write does not alter
    // what is being stored.
    const QString text = QString::fromUtf8(QJsonDocument(splitRouteRules()).toJson(QJsonDocument::Compact));
    std::exception_ptr failure;
    QString reason;
    try {
        auto store = preferences();
        if (!store)
            throw std::runtime_error("the preferences store is not ready");
        if (!co_await store->prefsSetString(QLatin1String(kSplitRouteRulesKey), text))
            throw std::runtime_error("the preference was not written");
    } catch (const std::exception &error) {
        reason = QString::fromUtf8(error.what());
    } catch (...) {
        logCaught(QStringLiteral("Saving the split-route rules"));
        reason = QStringLiteral("unknown error");
    }
    if (!reason.isEmpty()) {
        debugLog(QStringLiteral("Failed to save splitRouteRules: ") + reason);
        co_return;
    }
    // Reached only after a successful write. Saving does not send the rules to the host, which is
    // pushSplitRules()'s work; with the tunnel up, the user gets a notice instead.
    if (m_status.tunneled())
        m_presenter.showRoutingRulesUpdateNotice();
}

// Computes the rule texts for the current mode and sends the host only those that differ from the
// last ones. The snapshot has to be taken before m_lastRuleArgs is updated, or nothing would ever
// look changed.
QCoro::Task<> RoutingSettings::pushSplitRules()
{
    const QVariantMap snapshot = m_lastRuleArgs;
    const QString key = routeModeKey();
    SplitRuleInputs inputs;
    inputs.modeKey = key;
    // Global entries have no filter, so in a global mode `inputs.filter` stays empty.
    for (const RouteModeEntry &entry : routeModeCatalogue())
        if (entry.key == key)
            inputs.filter = entry.filter;
    inputs.dynamic = flag("split_domain_mode_dynamic");
    // The user's rules are kept per mode key; a mode without a list gives an empty array.
    const QJsonValue list = splitRouteRules().value(key);
    if (list.isArray())
        inputs.rules = list.toArray();
    inputs.splitTunnelRules = configText("split_tunnel_rules");
    inputs.includedRules = configText("split_routing_domain_included_rules");
    inputs.excludedRules = configText("split_routing_domain_excluded_rules");
    inputs.cidrIncludedRules = configText("split_routing_cidr_included_rules");
    const SplitRuleTexts texts = computeSplitRules(inputs);

    const QString rulesKey = QStringLiteral("rules");
    const QString cidrKey = QStringLiteral("cidrRules");
    // No text means that the rules do not apply to this mode: the last ones stay and are not sent
    // again. The ranges always have a text, if only an empty one, so leaving a mode clears them.
    if (texts.rules)
        m_lastRuleArgs.insert(rulesKey, *texts.rules);
    m_lastRuleArgs.insert(cidrKey, texts.cidrRules);

    // Presence is compared as well as text. On the first push the ranges may be "", which equals
    // the text of an absent value; only the presence check makes that empty list reach the host.
    auto changed = [&](const QString &name) {
        const bool before = snapshot.contains(name);
        const bool now = m_lastRuleArgs.contains(name);
        return before != now || (now && snapshot.value(name).toString() != m_lastRuleArgs.value(name).toString());
    };
    if (changed(rulesKey)) {
        QVariantMap arguments{{rulesKey, m_lastRuleArgs.value(rulesKey)}};
        co_await m_host.invoke(QString(channels::kSetRules), arguments);
    }
    if (changed(cidrKey)) {
        QVariantMap arguments{{cidrKey, texts.cidrRules}};
        co_await m_host.invoke(QString(channels::kSetCidrRules), arguments);
    }
}

}  // namespace mirrow::app
