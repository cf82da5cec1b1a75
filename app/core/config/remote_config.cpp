/*
 * Holds the applied configuration, one instance per thread, so a replacement in one thread is not
 * seen in another.
 */
#include "remote_config.h"

namespace mirrow::app {

RemoteConfig &RemoteConfig::instance()
{
    thread_local RemoteConfig config;
    return config;
}

std::optional<QString> RemoteConfig::value(const QString &key) const
{
    auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    // The stored entry may itself be none; contains tells that case from a missing key.
    return *it;
}

QString RemoteConfig::text(const QString &key, const QString &fallback) const
{
    // An empty text counts as a value and does not give way to the fallback.
    return value(key).value_or(fallback);
}

void RemoteConfig::replace(Values values) { m_values = std::move(values); }

void RemoteConfig::setApiVersion(const QString &version)
{
    m_apiVersion = version.isEmpty() ? QStringLiteral("3") : version.toLower();
}

void RemoteConfig::reset()
{
    m_values.clear();
    m_derived = ConfigDerived();
    m_byLanguage.clear();
    m_apiVersion = QStringLiteral("3");
}

}  // namespace mirrow::app
