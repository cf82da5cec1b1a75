#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "method_call.h"

namespace mirrow::engine {
class BinaryMessenger;
}

namespace mirrow::app {

using ChannelReply = engine::MethodResult;

// Everything the app needs from the host's VPN channel.
class VpnChannel {
public:
    virtual ~VpnChannel() = default;
    virtual QCoro::Task<ChannelReply> invoke(const QString &method, const QVariantMap &args = {}) = 0;
    // Calls from the host towards the app ("vpn_helper_unavailable").
    virtual void setIncomingHandler(std::function<void(const QString &method)> handler) = 0;
};

inline constexpr const char *kVpnChannelName = "com.quenlark.app/vpn";

// The channel over the engine's messenger.
std::shared_ptr<VpnChannel> createEngineVpnChannel(engine::BinaryMessenger *messenger);

// The channel the app uses; the entry point sets it from the engine, tests set their own.
class VpnChannelProvider {
public:
    static void set(std::shared_ptr<VpnChannel> channel);
    static std::shared_ptr<VpnChannel> get();
};

}  // namespace mirrow::app
