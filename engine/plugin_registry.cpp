/*
 * Creates a registrar at the first request for a key and reuses it afterwards.
 */
#include "plugin_registry.h"

namespace mirrow::engine {

PluginRegistrar *PluginRegistry::registrarFor(const QString &key)
{
    auto found = m_registrars.find(key);
    if (found != m_registrars.end())
        return found->get();
    auto registrar = std::make_shared<PluginRegistrar>(key, m_messenger);
    m_registrars.insert(key, registrar);
    // Runs once per key, so the order holds no duplicates.
    m_order.append(key);
    return registrar.get();
}

}  // namespace mirrow::engine
