/*
 * Keeps one rule per method name and turns each invoke() into a pending AsyncResult, which the
 * rule finishes from a timer, parks in a queue for the test to release, or leaves open. The
 * coroutine awaits that result, so no answer is given inside the call itself. Pending results and
 * the unanswered count live in a State that each running invoke() shares. A rule is read when its
 * call arrives, so a later change leaves earlier calls as they were.
 */
#include "scripted_vpn_channel.h"

#include <QTimer>

namespace mirrow::test {

ScriptedVpnChannel::ScriptedVpnChannel() = default;
ScriptedVpnChannel::~ScriptedVpnChannel() = default;

void ScriptedVpnChannel::answer(const QString &method, Script script, std::chrono::milliseconds delay)
{
    m_rules.insert(method, Rule{Mode::Script, std::move(script), delay});
}

void ScriptedVpnChannel::answerValue(const QString &method, const QVariant &value, std::chrono::milliseconds delay)
{
    answer(method, [value](const QVariantMap &) { return app::ChannelReply::success(value); }, delay);
}

void ScriptedVpnChannel::answerError(const QString &method, const QString &code, const QString &message)
{
    answer(method, [code, message](const QVariantMap &) { return app::ChannelReply::error(code, message); });
}

// invoke() answers a method that has no rule as not implemented, so removing the rule is enough.
// Calls held earlier stay queued, and releaseNext() still answers them.
void ScriptedVpnChannel::answerNotImplemented(const QString &method) { m_rules.remove(method); }

void ScriptedVpnChannel::staySilent(const QString &method) { m_rules.insert(method, Rule{Mode::Silent, {}, {}}); }

void ScriptedVpnChannel::hold(const QString &method) { m_rules.insert(method, Rule{Mode::Hold, {}, {}}); }

bool ScriptedVpnChannel::releaseNext(const QString &method, const app::ChannelReply &reply)
{
    // A method that was never held gets an empty queue here; the held counts still read 0 for it.
    auto &queue = m_state->held[method];
    if (queue.empty())
        return false;
    AsyncResult<app::ChannelReply> next = queue.front();
    queue.pop_front();
    // Resolving from the event loop keeps the waiting caller from resuming inside releaseNext().
    // The held count drops at once, the unanswered count only when that caller resumes.
    QTimer::singleShot(0, [next, reply]() mutable { next.resolve(reply); });
    return true;
}

int ScriptedVpnChannel::heldCount(const QString &method) const
{
    auto it = m_state->held.constFind(method);
    return it == m_state->held.cend() ? 0 : int(it->size());
}

int ScriptedVpnChannel::unanswered() const { return m_state->unanswered; }

int ScriptedVpnChannel::heldTotal() const
{
    int total = 0;
    for (const auto &queue : m_state->held)
        total += int(queue.size());
    return total;
}

bool ScriptedVpnChannel::deliver(const QString &method)
{
    if (!m_incoming)
        return false;
    m_incoming(method);
    return true;
}

QVariantMap ScriptedVpnChannel::lastArguments(const QString &method) const
{
    // Tests clear `calls` alone between steps; the arguments of the calls still listed are the newest ones.
    const qsizetype index = calls.lastIndexOf(method);
    // `arguments` may be longer than `calls`, so the index counts from the end: with 5 arguments,
    // 2 calls and index 1, entry 5 - 2 + 1 = 4 is read, the newest.
    return index < 0 ? QVariantMap() : arguments.at(arguments.size() - calls.size() + index);
}

QCoro::Task<app::ChannelReply> ScriptedVpnChannel::invoke(const QString &method, const QVariantMap &args)
{
    calls.append(method);
    arguments.append(args);
    const Rule rule = m_rules.value(method);
    // value() gives a missing rule the default mode, Script, with an empty function; only
    // contains() tells the two apart.
    const bool scripted = m_rules.contains(method);
    // The coroutine's own pointer keeps the State alive over the wait, so the count can still be
    // lowered if the channel is gone by then.
    auto state = m_state;
    ++state->unanswered;

    AsyncResult<app::ChannelReply> reply;
    if (!scripted) {
        QTimer::singleShot(0, [reply]() mutable { reply.resolve(app::ChannelReply::notImplemented()); });
    } else if (rule.mode == Mode::Silent) {
        state->silent.push_back(reply);
    } else if (rule.mode == Mode::Hold) {
        state->held[method].push_back(reply);
    } else {
        // The script runs when the answer is due, so it sees the state of that moment; what it raises
        // reaches the caller.
        QTimer::singleShot(rule.delay, [reply, script = rule.script, args]() mutable {
            try {
                reply.resolve(script(args));
            } catch (...) {
                reply.fail(std::current_exception());
            }
        });
    }
    // The failure is kept rather than passed on at once, so that both outcomes lower the count
    // before the task ends.
    std::exception_ptr failure;
    app::ChannelReply result;
    try {
        result = co_await reply;
    } catch (...) {
        failure = std::current_exception();
    }
    --state->unanswered;
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

}  // namespace mirrow::test
