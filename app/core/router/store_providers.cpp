/*
 * Finds the nearest providers above a widget and hands out their stores by type, running a store's
 * factory when no live instance exists.
 */
#include "store_providers.h"

namespace mirrow::app {

StoreProviders::StoreProviders(QWidget *owner) : QObject(owner) { setObjectName(QStringLiteral("storeProviders")); }

StoreProviders *StoreProviders::of(const QWidget *context)
{
    // Only direct children are searched at each level, so providers in a sibling branch are not
    // picked up.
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
        // A store that looks itself up while it is being built gets none, rather than building another.
        if (entry.creating)
            return nullptr;
        entry.creating = true;
        QObject *store = entry.create();
        entry.creating = false;
        // A store that its factory gave a parent stays with that parent.
        if (store && !store->parent())
            store->setParent(this);
        entry.instance = store;
    }
    return entry.instance;
}

}  // namespace mirrow::app
