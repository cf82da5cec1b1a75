/*
 * Lets the first of several finishing paths answer a call: answer() claims the shared mark, runs
 * the callback, then passes the result to the sink, and answerAfter() puts the same step behind a
 * timer.
 */
#include "answered_mark.h"

#include <QCoreApplication>
#include <QTimer>

#include "method_channel.h"

namespace mirrow::channels {

PendingAnswer::PendingAnswer(std::shared_ptr<engine::MethodResultSink> sink)
    : m_mark(AnsweredMark::make()), m_sink(std::move(sink))
{
}

bool PendingAnswer::answer(const engine::MethodResult &result, const std::function<void()> &onAnswer) const
{
    if (!m_mark->testAndSet())
        return false;
    if (onAnswer)
        onAnswer();
    // Without a sink the call still counts as answered: the mark is set and onAnswer has run.
    if (!m_sink)
        return true;
    switch (result.kind) {
    case engine::MethodResult::Kind::Success:
        m_sink->success(result.value);
        break;
    case engine::MethodResult::Kind::Error:
        // The channel's errors carry a code and a message only.
        m_sink->error(result.errorCode, result.errorMessage);
        break;
    case engine::MethodResult::Kind::NotImplemented:
        m_sink->notImplemented();
        break;
    }
    return true;
}

void PendingAnswer::answerAfter(std::chrono::milliseconds limit, engine::MethodResult result,
                                std::function<void()> onAnswer) const
{
    // The timer holds its own copy, so the mark and the sink stay alive until the limit passes,
    // even after an early answer.
    PendingAnswer self = *this;
    QTimer::singleShot(limit, QCoreApplication::instance(),
                       [self, result = std::move(result), onAnswer = std::move(onAnswer)] {
                           self.answer(result, onAnswer);
                       });
}

}  // namespace mirrow::channels
