#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "async/async_lock.h"

namespace mirrow::app {

class VpnChannel;
class VpnChannelError;

// The reply of a channel call as text: none for null; texts as they are, flags and numbers in their
// decimal form, maps and lists as compact JSON.
std::optional<QString> replyAsText(const QVariant &reply);

// The host's VPN channel as the controller and its parts call it: every call goes through invoke, which
// reads failures as null (a host's error is printed to the host's output), except "get_status", whose
// failures are raised as VpnChannelError. A call holds the channel itself, never this, so it may outlive
// the controller.
class HostChannel {
public:
    // None in a test that never calls the host.
    explicit HostChannel(std::shared_ptr<VpnChannel> channel) : m_channel(std::move(channel)) {}
    // Removes the handler it installed.
    ~HostChannel();
    HostChannel(const HostChannel &) = delete;
    HostChannel &operator=(const HostChannel &) = delete;

    QCoro::Task<QVariant> invoke(const QString &method, const QVariantMap &arguments = {}) const;
    // Has the host print the message; never waits and never fails.
    void print(const QString &message) const;
    // Whether a raised status failure is the helper not installed yet; the first time for this channel the
    // host prints a notice of it.
    bool noticeHelperMissing(const VpnChannelError &error) const;
    // Installs the handler of the host's calls; nothing without a channel.
    void listen(std::function<void(const QString &method)> handler);

private:
    std::shared_ptr<VpnChannel> m_channel;
    bool m_listening = false;
};

// The two locks that order what reaches the host, first come first served and not reentrant. The tunnel
// lock serialises "on", "off", "set_token", "set_hive" and "set_force_routing"; the configuration lock
// serialises the node and routing pushes and is always taken before the tunnel lock. No action takes a
// lock it already holds.
struct TunnelLocks {
    AsyncLock tunnel;
    AsyncLock config;
};

}  // namespace mirrow::app
