#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace mirrow::app {

// A message port another execution context offers: what is sent to it is delivered on that context's
// thread. Values cross as copies.
class BackgroundPort {
public:
    virtual ~BackgroundPort() = default;
    virtual void send(const QVariantMap &message) = 0;
};

// The process-wide names under which execution contexts offer ports to each other. Thread-safe.
std::shared_ptr<BackgroundPort> lookupPortByName(const QString &name);
bool registerPortWithName(const QString &name, std::shared_ptr<BackgroundPort> port);
void removePortNameMapping(const QString &name);

}  // namespace mirrow::app
