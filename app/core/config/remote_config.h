#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace mirrow::app {

// The values the app derives from each applied configuration; each reader has its start value until the
// first configuration sets it.
struct ConfigDerived {
    // The update description; "isUpdating" is the update check's own flag and survives every application.
    QVariantMap updateInfo;
    bool reviewMode = false;
    QJsonObject routingModes{{QStringLiteral("split_app"), false}, {QStringLiteral("split_domain"), QStringLiteral("fixed")}};
    bool nodeRegionMasking = false;
    // Before any configuration names one, anonymous visitors start on the sign-in page.
    QString anonymousStartPage = QStringLiteral("login");
    bool couponEnabled = false;
    QString officialWebDomain;
    int popupDisplayLimit = 3;
    // Site objects with "name" and "logo"; the VPN layer installs its built-in list with setPopularSites.
    QJsonArray popularSites;
};

// The service's configuration: one map of text keys to text values (or none), read by every subsystem
// through accessors with their own defaults. Each execution context has its own copy.
class RemoteConfig {
public:
    using Values = QHash<QString, std::optional<QString>>;

    static RemoteConfig &instance();

    bool contains(const QString &key) const { return m_values.contains(key); }
    // The value of `key`; none when it is absent or holds none.
    std::optional<QString> value(const QString &key) const;
    // The value of `key`, or `fallback` when it is absent or holds none.
    QString text(const QString &key, const QString &fallback = {}) const;
    const Values &values() const { return m_values; }
    // Replaces the whole map; a configuration is always applied as a whole.
    void replace(Values values);

    // The API generation the service speaks: "1" is the legacy API; every other value the current one.
    QString apiVersion() const { return m_apiVersion; }
    void setApiVersion(const QString &version);

    // Launch-parameter keys added to every request, separated by "|".
    QString reqAppendClipboardData() const { return text(QStringLiteral("req_append_clipboard_data")); }

    // What the last application derived from the map; replaced value by value in a fixed order.
    const ConfigDerived &derived() const { return m_derived; }
    ConfigDerived &derived() { return m_derived; }
    // The update check marks a running update here; the flag outlives later configurations.
    void setUpdating(bool updating) { m_derived.updateInfo.insert(QStringLiteral("isUpdating"), updating); }
    void setPopularSites(QJsonArray sites) { m_derived.popularSites = std::move(sites); }

    // The configuration data last fetched for each language, exactly as it arrived (or was read back).
    const QHash<QString, QJsonObject> &configByLanguage() const { return m_byLanguage; }
    void storeForLanguage(const QString &language, const QJsonObject &data) { m_byLanguage.insert(language, data); }

    // Forgets the map, the derived values, the cached data and the API version (tests).
    void reset();

private:
    Values m_values;
    ConfigDerived m_derived;
    QHash<QString, QJsonObject> m_byLanguage;
    QString m_apiVersion = QStringLiteral("3");
};

}  // namespace mirrow::app
