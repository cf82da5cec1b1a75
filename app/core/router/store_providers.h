#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <typeindex>

namespace mirrow::app {

// The shared stores a root view makes available to every page below it, and what else it lends them (its
// navigation, the shell). A store given by a factory is created the first time a page reads it and disposed
// with the providers; an existing one is only lent, and reads as none once it has gone.
class StoreProviders : public QObject {
    Q_OBJECT
public:
    explicit StoreProviders(QWidget *owner);

    template <typename T>
    void provideExisting(T *store)
    {
        m_entries[typeid(T)] = Entry{{}, store};
    }

    template <typename T>
    void provide(std::function<T *()> create)
    {
        m_entries[typeid(T)] = Entry{[create = std::move(create)]() -> QObject * { return create(); }, nullptr};
    }

    // The store of type T; null when none is provided.
    template <typename T>
    T *read()
    {
        return static_cast<T *>(readErased(typeid(T)));
    }

    // The providers of the root view that holds `context`; null outside one.
    static StoreProviders *of(const QWidget *context);

private:
    struct Entry {
        std::function<QObject *()> create;
        QPointer<QObject> instance;
        bool creating = false;
    };
    QObject *readErased(std::type_index type);

    std::map<std::type_index, Entry> m_entries;
};

// The store of type T for the view tree that holds `context`, without listening to it; null when none.
template <typename T>
T *readStore(const QWidget *context)
{
    StoreProviders *providers = StoreProviders::of(context);
    return providers ? providers->read<T>() : nullptr;
}

}  // namespace mirrow::app
