#include "store_providers.h"

namespace mirrow::app {

StoreProviders::StoreProviders(QWidget *owner) : QObject(owner) { setObjectName(QStringLiteral("storeProviders")); }

StoreProviders *StoreProviders::of(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget())
        if (auto *providers = w->findChild<StoreProviders *>(QString(), Qt::FindDirectChildrenOnly))
            return providers;
    return nullptr;
}

QObject *StoreProviders::readErased(std::type_index type)
{
    auto it = m_entries.find(type);
    if (it == m_entries.end())
        return nullptr;
    Entry &entry = it->second;
    if (!entry.instance && entry.create) {
        QObject *store = entry.create();
        if (store && !store->parent())
            store->setParent(this);
        entry.instance = store;
    }
    return entry.instance;
}

}  // namespace mirrow::app
