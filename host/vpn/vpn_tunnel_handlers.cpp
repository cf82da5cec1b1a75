// Packet-tunnel mode: the handlers drive VPNManager. Its completions may run on the tunnel layer's
// worker thread; they only answer, through the call's mark, and touch no state of the plug-in.
#include "channels/vpn_codes.h"
#include "channels/vpn_replies.h"
#include "vpn_plugin.h"

namespace mirrow::host {

using channels::ChannelArguments;
using channels::PendingAnswer;

void VPNPlugin::tunnelAccess(const PendingAnswer &answer)
{
    // Null once the configuration is loaded or made; a failed load or save answers its status code, so it
    // never reads as access granted.
    m_vpn->access([answer](std::optional<TunnelError> error) {
        answer.answer(error ? engine::MethodResult::success(tunnelErrorCode(error)) : channels::nullReply());
    });
    answerAfter(answer, limitOf(channels::kAccess, true), timeoutAnswerOf(channels::kAccess));
}

void VPNPlugin::tunnelGetStatus(const PendingAnswer &answer)
{
    m_vpn->status([answer](bool connected) { answer.answer(channels::flagReply(connected)); });
    answerAfter(answer, limitOf(channels::kGetStatus, true), timeoutAnswerOf(channels::kGetStatus));
}

void VPNPlugin::tunnelOn(const PendingAnswer &answer)
{
    // Without a TLS mode the manager falls back on its own remembered one.
    m_vpn->start(remembered().tlsMode, [answer](std::optional<TunnelError> error) {
        answer.answer(engine::MethodResult::success(tunnelErrorCode(error)));
    });
    answerAfter(answer, limitOf(channels::kOn, true), timeoutAnswerOf(channels::kOn));
}

void VPNPlugin::tunnelOff(const PendingAnswer &answer)
{
    m_vpn->stop([answer](std::optional<TunnelError>) { answer.answer(channels::nullReply()); });
    answerAfter(answer, limitOf(channels::kOff, true), timeoutAnswerOf(channels::kOff));
}

void VPNPlugin::tunnelGetStunIp(const ChannelArguments &arguments, const PendingAnswer &answer)
{
    m_vpn->sendStunRequest(arguments.value(QStringLiteral("server")), arguments.value(QStringLiteral("port")),
                           arguments.flag(QStringLiteral("prefer_ipv6")),
                           [answer](std::optional<QVariantMap> reply, std::optional<TunnelError> error) {
                               if (error)
                                   answer.answer(channels::errorReply(channels::kErrorStun, error->description));
                               else if (reply)
                                   answer.answer(channels::mapReply(*reply));
                               else
                                   answer.answer(channels::nullReply());
                           });
    answerAfter(answer, limitOf(channels::kGetStunIp, true), timeoutAnswerOf(channels::kGetStunIp));
}

}  // namespace mirrow::host
