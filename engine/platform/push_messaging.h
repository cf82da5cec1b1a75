#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <qcoro/qcorotask.h>

namespace mirrow::platform {

// Push messages from the analytics and messaging service. Platforms without such a service register an
// implementation that says so: `isSupported` false and `token` raising.
class PushMessaging {
public:
    static constexpr const char *kKind = "push_messaging";
    using Listener = std::function<void(const QVariantMap &message)>;

    virtual ~PushMessaging() = default;
    virtual bool isSupported() const = 0;
    // This installation's messaging token; raises `PlatformError` when the platform has no service.
    virtual QCoro::Task<QString> token() = 0;
    // Messages that arrive while the program runs; the id cancels the subscription.
    virtual int subscribe(Listener listener) = 0;
    virtual void unsubscribe(int id) = 0;
};

}  // namespace mirrow::platform
