#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "channels/vpn_channel_contract.h"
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
    // An empty map travels as "no arguments".
    virtual QCoro::Task<ChannelReply> invoke(const QString &method, const QVariantMap &args = {}) = 0;
    // Installs the handler of calls from the host ("vpn_helper_unavailable"); every such call is answered
    // with null. Until a handler is installed the host's calls find none. An empty handler removes it.
    virtual void setIncomingHandler(std::function<void(const QString &method)> handler) = 0;
};

// A call on the VPN channel that gave no value: an error reply of the host, the not-implemented reply, or
// no channel at all.
class VpnChannelError : public std::runtime_error {
public:
    enum class Kind { Platform, NotImplemented, Unavailable };

    VpnChannelError(Kind kind, QString method, QString code = {}, QString message = {});

    Kind kind() const { return m_kind; }
    const QString &method() const { return m_method; }
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    // "PlatformException(code, message)" for an error reply of the host.
    QString text() const;

private:
    Kind m_kind;
    QString m_method, m_code, m_message;
};

// The channel over the engine's messenger.
std::shared_ptr<VpnChannel> createEngineVpnChannel(engine::BinaryMessenger *messenger);

// The channel the app uses; the entry point sets it from the engine, tests set their own.
class VpnChannelProvider {
public:
    static void set(std::shared_ptr<VpnChannel> channel);
    static std::shared_ptr<VpnChannel> get();
};

}  // namespace mirrow::app
