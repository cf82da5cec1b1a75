#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace mirrow::app {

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

    // Forgets the map and the API version (tests).
    void reset();

private:
    Values m_values;
    QString m_apiVersion = QStringLiteral("3");
};

}  // namespace mirrow::app
