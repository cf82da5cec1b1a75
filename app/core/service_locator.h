#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <vector>

#include <qcoro/qcorotask.h>

#include "async/async_result.h"

namespace mirrow::app {

class ServiceLocatorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The long-lived services of one execution context. Each service is a singleton registered with a factory
// and the services it waits for; the locator starts a factory as soon as its dependencies are ready and
// owns the instances for the life of the context. Each thread has its own locator, so a background context
// shares nothing with the UI.
class ServiceLocator {
public:
    using Key = std::type_index;

    static ServiceLocator &instance();

    // Lets a registration replace an earlier one of the same type, for tests that register their own or start
    // the core services twice in one context. The program registers each service once per context: a second
    // registration there is an error.
    void setAllowReassignment(bool allow) { m_allowReassignment = allow; }

    // Ready at once.
    template <typename T>
    void registerSingleton(std::shared_ptr<T> service)
    {
        auto entry = newEntry(typeid(T), {});
        entry->instance = std::static_pointer_cast<void>(std::move(service));
        entry->readyEvent.set();
    }

    // Ready when the factory's task completes; the factory runs once every dependency is ready.
    template <typename T>
    void registerSingletonAsync(std::function<QCoro::Task<std::shared_ptr<T>>()> factory, std::vector<Key> dependsOn = {})
    {
        auto entry = newEntry(typeid(T), std::move(dependsOn));
        entry->asyncFactory = [factory = std::move(factory)]() -> QCoro::Task<std::shared_ptr<void>> {
            co_return std::static_pointer_cast<void>(co_await factory());
        };
        start(entry);
    }

    // Puts `service` in place of the registered one, ready at once: the one deliberate replacement, for a
    // service whose identity changes while the program runs.
    template <typename T>
    void replaceSingleton(std::shared_ptr<T> service)
    {
        m_entries.erase(typeid(T));
        registerSingleton<T>(std::move(service));
    }

    // Created synchronously once every dependency is ready, or earlier by get() when nothing waits.
    template <typename T>
    void registerSingletonWithDependencies(std::function<std::shared_ptr<T>()> factory, std::vector<Key> dependsOn)
    {
        auto entry = newEntry(typeid(T), std::move(dependsOn));
        entry->syncFactory = [factory = std::move(factory)] { return std::static_pointer_cast<void>(factory()); };
        start(entry);
    }

    template <typename T>
    bool isRegistered() const
    {
        return m_entries.count(typeid(T)) != 0;
    }

    template <typename T>
    bool isReady() const
    {
        auto it = m_entries.find(typeid(T));
        return it != m_entries.end() && it->second->instance && it->second->readyEvent.isSet();
    }

    // The service when it is ready, else none; never creates or raises.
    template <typename T>
    std::shared_ptr<T> getIfReady()
    {
        return isReady<T>() ? get<T>() : nullptr;
    }

    // The service; a synchronous one not created yet is created now. Raises when it is not available.
    template <typename T>
    std::shared_ptr<T> get()
    {
        return std::static_pointer_cast<T>(getErased(typeid(T), typeid(T).name()));
    }

    // Completes when the service is ready; raises its factory's error.
    template <typename T>
    QCoro::Task<> ready()
    {
        return readyErased(typeid(T));
    }

    // Completes when every registered service is ready; raises the first factory error.
    QCoro::Task<> allReady();

    // Forgets every registration, and allows none to be replaced again (tests).
    void reset();

private:
    struct Entry {
        Key key;
        std::vector<Key> dependsOn;
        std::function<QCoro::Task<std::shared_ptr<void>>()> asyncFactory;
        std::function<std::shared_ptr<void>()> syncFactory;
        std::shared_ptr<void> instance;
        AsyncEvent readyEvent;
        bool creating = false;
    };

    std::shared_ptr<Entry> newEntry(Key key, std::vector<Key> dependsOn);
    void start(std::shared_ptr<Entry> entry);
    QCoro::Task<> run(std::shared_ptr<Entry> entry);
    void createNow(Entry &entry);
    std::shared_ptr<void> getErased(Key key, const char *name);
    QCoro::Task<> readyErased(Key key);

    bool m_allowReassignment = false;
    std::map<Key, std::shared_ptr<Entry>> m_entries;
};

template <typename T>
ServiceLocator::Key serviceKey()
{
    return typeid(T);
}

}  // namespace mirrow::app
