/*
 * Keeps one mutex-guarded table for the whole process, from names to shared ports, so that a port
 * registered on one thread can be found from another.
 */
#include "background_ports.h"

#include <QHash>
#include <mutex>

namespace mirrow::app {
namespace {

struct PortNames {
    std::mutex mutex;
    QHash<QString, std::shared_ptr<BackgroundPort>> ports;
};

PortNames &names()
{
    static PortNames table;
    return table;
}

}  // namespace

std::shared_ptr<BackgroundPort> lookupPortByName(const QString &name)
{
    std::lock_guard lock(names().mutex);
    return names().ports.value(name);
}

bool registerPortWithName(const QString &name, std::shared_ptr<BackgroundPort> port)
{
    std::lock_guard lock(names().mutex);
    // The first registration stands: a taken name gives false and keeps its port until
    // removePortNameMapping frees it.
    if (names().ports.contains(name))
        return false;
    names().ports.insert(name, std::move(port));
    return true;
}

void removePortNameMapping(const QString &name)
{
    std::lock_guard lock(names().mutex);
    names().ports.remove(name);
}

}  // namespace mirrow::app
