#pragma once

#include <QList>
#include <functional>

namespace mirrow::platform {

// The kinds of network the machine is on right now.
enum class ConnectionKind { None, Wifi, Ethernet, Mobile, Vpn, Other };

// Network connectivity and its changes.
class Connectivity {
public:
    static constexpr const char *kKind = "connectivity";
    using Listener = std::function<void(const QList<ConnectionKind> &kinds)>;

    virtual ~Connectivity() = default;
    // The networks in use now; [None] when there is none.
    virtual QList<ConnectionKind> current() const = 0;
    // Changes from now on go to `listener` on the UI thread; the id cancels the subscription.
    virtual int subscribe(Listener listener) = 0;
    virtual void unsubscribe(int id) = 0;
};

}  // namespace mirrow::platform
