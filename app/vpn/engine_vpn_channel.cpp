/*
 * Carries VPN calls over the engine's method channel and keeps the one channel that the provider
 * hands out. Creating a channel does not register it: get() returns null until set() has been
 * given one.
 */
#include "method_channel.h"
#include "vpn_channel.h"

namespace mirrow::app {
namespace {

// Local to the function, so it is constructed on first use whatever the order of static
// initialisation.
std::shared_ptr<VpnChannel> &slot()
{
    static std::shared_ptr<VpnChannel> channel;
    return channel;
}

class EngineVpnChannel final : public VpnChannel {
public:
    explicit EngineVpnChannel(engine::BinaryMessenger *messenger) : m_channel(messenger, channels::kVpnChannelName)
    {
    }

    QCoro::Task<ChannelReply> invoke(const QString &method, const QVariantMap &args) override
    {
        // An empty map goes out as an invalid QVariant, so a call such as the status query carries
        // no arguments.
        const QVariant arguments = args.isEmpty() ? QVariant() : QVariant(args);
        co_return co_await m_channel.invoke(method, arguments);
    }

    void setIncomingHandler(std::function<void(const QString &)> handler) override
    {
        // An empty handler has to clear the registration; wrapped in the lambda below, it would
        // throw when called.
        if (!handler) {
            m_channel.setMethodCallHandler({});
            return;
        }
        m_channel.setMethodCallHandler(
            [handler = std::move(handler)](const engine::MethodCall &call,
                                           std::shared_ptr<engine::MethodResultSink> result) {
                handler(call.method);
                result->success();
            });
    }

private:
    engine::MethodChannel m_channel;
};

}  // namespace

std::shared_ptr<VpnChannel> createEngineVpnChannel(engine::BinaryMessenger *messenger)
{
    return std::make_shared<EngineVpnChannel>(messenger);
}

void VpnChannelProvider::set(std::shared_ptr<VpnChannel> channel) { slot() = std::move(channel); }
std::shared_ptr<VpnChannel> VpnChannelProvider::get() { return slot(); }

}  // namespace mirrow::app
