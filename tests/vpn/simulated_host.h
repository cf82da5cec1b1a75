#pragma once

#include <memory>

#include "support/scripted_vpn_channel.h"

namespace mirrow::test {

// A host whose tunnel follows "on" and "off" and whose "get_status" says so; every setting command and
// "repair_network" answers null. Scripts set afterwards replace single methods.
struct SimulatedHost {
    explicit SimulatedHost(ScriptedVpnChannel &channel) : m_up(std::make_shared<bool>(false))
    {
        auto up = m_up;
        channel.answer("on", [up](const QVariantMap &) {
            *up = true;
            return app::ChannelReply::success(QStringLiteral("0"));
        });
        channel.answer("off", [up](const QVariantMap &) {
            *up = false;
            return app::ChannelReply::success();
        });
        channel.answer("get_status", [up](const QVariantMap &) { return app::ChannelReply::success(*up); });
        for (const char *method :
             {"set_token", "set_hive", "set_force_routing", "set_rules", "set_cidr_rules", "repair_network", "print"})
            channel.answerValue(QString::fromLatin1(method), QVariant());
    }
    bool up() const { return *m_up; }
    void setUp(bool up) { *m_up = up; }

private:
    std::shared_ptr<bool> m_up;
};

// The calls of the channel without the status polls and prints: what changes the host's state.
inline QStringList commands(const ScriptedVpnChannel &channel)
{
    QStringList out;
    for (const QString &call : channel.calls)
        if (call != QLatin1String("get_status") && call != QLatin1String("print"))
            out.append(call);
    return out;
}

}  // namespace mirrow::test
