#include "scripted_vpn_channel.h"

#include <QTimer>

#include "async/async_result.h"

namespace mirrow::test {

QCoro::Task<app::ChannelReply> ScriptedVpnChannel::invoke(const QString &method, const QVariantMap &args)
{
    calls.append(method);
    arguments.append(args);
    auto script = m_scripts.value(method);
    // Like the real channel, the answer arrives later from the event loop.
    AsyncEvent later;
    QTimer::singleShot(0, [later]() mutable { later.set(); });
    co_await later;
    if (!script)
        co_return app::ChannelReply::notImplemented();
    co_return script(args);
}

}  // namespace mirrow::test
