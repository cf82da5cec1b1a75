// The handlers that answer differently per back-end: each makes the call's one pending answer and hands it
// to its packet-tunnel or helper half.
#include "channels/vpn_codes.h"
#include "channels/vpn_replies.h"
#include "method_channel.h"
#include "vpn_plugin.h"

namespace mirrow::host {

using channels::ChannelArguments;
using channels::PendingAnswer;

void VPNPlugin::handleAccess(const ChannelArguments &, Sink result)
{
    const PendingAnswer answer(std::move(result));
    hasPacketTunnel() ? tunnelAccess(answer) : helperAccess(answer);
}

void VPNPlugin::handleInit(const ChannelArguments &, Sink result)
{
    // The core library in this process is initialised in both modes, before anything else.
    const RememberedArguments &r = remembered();
    const auto text = [](const RememberedArguments::Text &value) { return value.value_or(QString()); };
    m_vpn->tunnelInit(text(r.deviceApp), text(r.deviceName), text(r.deviceBrand), text(r.deviceModel),
                      text(r.deviceOsVersion));
    if (hasPacketTunnel()) {
        result->success({});
        return;
    }
    helperInit(PendingAnswer(std::move(result)));
}

void VPNPlugin::handleGetStatus(const ChannelArguments &, Sink result)
{
    const PendingAnswer answer(std::move(result));
    hasPacketTunnel() ? tunnelGetStatus(answer) : helperGetStatus(answer);
}

void VPNPlugin::handleOn(const ChannelArguments &, Sink result)
{
    const PendingAnswer answer(std::move(result));
    hasPacketTunnel() ? tunnelOn(answer) : helperOn(answer);
}

void VPNPlugin::handleOff(const ChannelArguments &, Sink result)
{
    // Forgotten as soon as the call arrives, whatever follows.
    m_helper->setVpnOn(false);
    const PendingAnswer answer(std::move(result));
    hasPacketTunnel() ? tunnelOff(answer) : helperOff(answer);
}

void VPNPlugin::handleGetStunIp(const ChannelArguments &arguments, Sink result)
{
    if (!hasPacketTunnel()) {
        result->success({});
        return;
    }
    tunnelGetStunIp(arguments, PendingAnswer(std::move(result)));
}

void VPNPlugin::handleRepairNetwork(const ChannelArguments &, Sink result)
{
    if (hasPacketTunnel()) {
        result->success(QString(channels::kStatusSuccess));
        return;
    }
    helperRepairNetwork(PendingAnswer(std::move(result)));
}

}  // namespace mirrow::host
