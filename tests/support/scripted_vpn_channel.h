#pragma once

#include <QHash>
#include <QStringList>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

#include "async/async_result.h"
#include "vpn/vpn_channel.h"

namespace mirrow::test {

// The host's side of the VPN channel for the app's tests. Records every call in arrival order and answers
// from a script, always later from the event loop like the real channel; never touches a socket. A method
// can also be held (the test releases its calls one by one) or stay silent (never answered, for time-outs).
// A method without a script answers "not implemented".
class ScriptedVpnChannel final : public app::VpnChannel {
public:
    using Script = std::function<app::ChannelReply(const QVariantMap &args)>;

    ScriptedVpnChannel();
    ~ScriptedVpnChannel() override;

    void answer(const QString &method, Script script, std::chrono::milliseconds delay = {});
    void answerValue(const QString &method, const QVariant &value, std::chrono::milliseconds delay = {});
    void answerError(const QString &method, const QString &code, const QString &message = {});
    void answerNotImplemented(const QString &method);
    void staySilent(const QString &method);
    void hold(const QString &method);

    // Answers the oldest held call of `method` (later, from the event loop); false when none is held.
    bool releaseNext(const QString &method, const app::ChannelReply &reply);
    int heldCount(const QString &method) const;
    // Calls not answered yet: held, silent or still waiting for their answer.
    int unanswered() const;
    int silentCount() const { return int(m_state->silent.size()); }
    int heldTotal() const;

    QCoro::Task<app::ChannelReply> invoke(const QString &method, const QVariantMap &args) override;
    void setIncomingHandler(std::function<void(const QString &)> handler) override { m_incoming = std::move(handler); }
    bool hasIncomingHandler() const { return bool(m_incoming); }
    // The host calls the app; false when the app has no handler installed.
    bool deliver(const QString &method);

    int count(const QString &method) const { return int(calls.count(method)); }
    // The arguments of the last call of `method`; empty when there was none.
    QVariantMap lastArguments(const QString &method) const;

    QStringList calls;
    QList<QVariantMap> arguments;

private:
    enum class Mode { Script, Silent, Hold };
    struct Rule {
        Mode mode = Mode::Script;
        Script script;
        std::chrono::milliseconds delay{};
    };
    struct State {
        int unanswered = 0;
        QHash<QString, std::deque<AsyncResult<app::ChannelReply>>> held;
        std::vector<AsyncResult<app::ChannelReply>> silent;
    };

    QHash<QString, Rule> m_rules;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::function<void(const QString &)> m_incoming;
};

}  // namespace mirrow::test
