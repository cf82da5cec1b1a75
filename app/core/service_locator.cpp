/*
 * Registers services by type and brings each to readiness through its entry's event. A
 * registration with a factory starts a coroutine that waits for the dependencies, creates the
 * instance and then sets the event, or fails it with the exception raised; waiters await that
 * event, while a direct lookup may create a synchronous service earlier. The map is per thread and
 * has no lock, and entries are shared so that a suspended coroutine keeps its entry after the map
 * drops it.
 */
#include "service_locator.h"

namespace mirrow::app {

ServiceLocator &ServiceLocator::instance()
{
    thread_local ServiceLocator locator;
    return locator;
}

std::shared_ptr<ServiceLocator::Entry> ServiceLocator::newEntry(Key key, std::vector<Key> dependsOn)
{
    if (m_entries.count(key) && !m_allowReassignment)
        throw ServiceLocatorError(std::string("service already registered: ") + key.name());
    auto entry = std::make_shared<Entry>(Entry{key, std::move(dependsOn), {}, {}, {}, {}, false});
    m_entries[key] = entry;
    return entry;
}

void ServiceLocator::start(std::shared_ptr<Entry> entry)
{
    // Runs until its first suspension now; the task detaches and finishes later.
    run(std::move(entry));
}

QCoro::Task<> ServiceLocator::run(std::shared_ptr<Entry> entry)
{
    try {
        // Each dependency is looked up only when its turn comes; one not registered by then
        // raises, and the catch below passes that on to whoever waits for this entry. Register
        // dependencies first.
        for (const Key &dependency : entry->dependsOn)
            co_await readyErased(dependency);
        // Re-registered meanwhile: this registration is superseded.
        auto current = m_entries.find(entry->key);
        if (current == m_entries.end() || current->second != entry)
            co_return;
        if (entry->asyncFactory) {
            entry->creating = true;
            auto service = co_await entry->asyncFactory();
            entry->creating = false;
            entry->instance = std::move(service);
        } else if (!entry->instance) {
            // Reached only if no lookup created the instance while the dependencies were awaited,
            // so the factory is not run twice.
            createNow(*entry);
        }
        entry->readyEvent.set();
    } catch (...) {
        entry->creating = false;
        entry->readyEvent.fail(std::current_exception());
    }
}

void ServiceLocator::createNow(Entry &entry)
{
    if (entry.instance || !entry.syncFactory)
        return;
    entry.instance = entry.syncFactory();
    if (!entry.instance)
        throw ServiceLocatorError(std::string("factory returned nothing: ") + entry.key.name());
}

std::shared_ptr<void> ServiceLocator::getErased(Key key, const char *name)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        throw ServiceLocatorError(std::string("service not registered: ") + name);
    Entry &entry = *it->second;
    if (!entry.instance && entry.syncFactory)
        createNow(entry);
    if (!entry.instance)
        throw ServiceLocatorError(std::string("service not ready yet: ") + name);
    return entry.instance;
}

QCoro::Task<> ServiceLocator::readyErased(Key key)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        throw ServiceLocatorError(std::string("service not registered: ") + key.name());
    auto entry = it->second;
    co_await entry->readyEvent;
}

QCoro::Task<> ServiceLocator::allReady()
{
    // A snapshot, as the map may change during a wait; a service registered after this point is
    // not waited for.
    std::vector<std::shared_ptr<Entry>> entries;
    for (const auto &[key, entry] : m_entries)
        entries.push_back(entry);
    for (const auto &entry : entries)
        co_await entry->readyEvent;
}

void ServiceLocator::reset()
{
    m_entries.clear();
    m_allowReassignment = false;
}

}  // namespace mirrow::app
