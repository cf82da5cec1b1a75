#pragma once

#include <QHash>
#include <QStringList>
#include <functional>

#include "vpn/vpn_channel.h"

namespace mirrow::test {

// Records every call and answers from a script; never touches a socket. A method without a script
// answers "not implemented".
class ScriptedVpnChannel final : public app::VpnChannel {
public:
    using Script = std::function<app::ChannelReply(const QVariantMap &args)>;

    void answer(const QString &method, Script script) { m_scripts.insert(method, std::move(script)); }
    void answerValue(const QString &method, const QVariant &value)
    {
        answer(method, [value](const QVariantMap &) { return app::ChannelReply::success(value); });
    }

    QCoro::Task<app::ChannelReply> invoke(const QString &method, const QVariantMap &args) override;
    void setIncomingHandler(std::function<void(const QString &)> handler) override { m_incoming = std::move(handler); }
    void deliver(const QString &method)
    {
        if (m_incoming)
            m_incoming(method);
    }

    QStringList calls;
    QList<QVariantMap> arguments;

private:
    QHash<QString, Script> m_scripts;
    std::function<void(const QString &)> m_incoming;
};

}  // namespace mirrow::test
