/*
 * Checks that a channel call is answered exactly once when replies from several threads and a
 * time-out compete for it. An AnsweredMark is a flag that the first caller wins; PendingAnswer
 * uses that rule to pass the winner's reply to the sink and to drop the rest along with their side
 * effects. The time-outs are delivered while the event loop runs, so the tests spin the loop where
 * they wait for one. The last test repeats the race over a real pair of method channels.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "binary_messenger.h"
#include "channels/answered_mark.h"
#include "channels/vpn_replies.h"
#include "method_channel.h"

using namespace mirrow;
using namespace mirrow::channels;
using namespace std::chrono_literals;

namespace {

// Runs the event loop until the condition holds or the time is up. The condition is evaluated once
// more at the end, so one that came true in the last pass still counts.
bool spinUntil(const std::function<bool()> &condition, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// Runs the loop for the full time with no early exit, for tests that have to show that nothing
// more happens.
void spinFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Counts every answer it is given, from any thread; unlike the engine's sink it does not drop repeats,
// so a second answer shows.
class RecordingSink final : public engine::MethodResultSink {
public:
    void success(const QVariant &value) override { record(engine::MethodResult::success(value)); }
    void error(const QString &code, const QString &message, const QVariant &details) override
    {
        record(engine::MethodResult::error(code, message, details));
    }
    void notImplemented() override { record(engine::MethodResult::notImplemented()); }

    // Returns a copy made under the lock, so a test can look through it while another thread is
    // still recording.
    std::vector<engine::MethodResult> answers() const
    {
        std::lock_guard lock(m_mutex);
        return m_answers;
    }

private:
    void record(engine::MethodResult result)
    {
        std::lock_guard lock(m_mutex);
        m_answers.push_back(std::move(result));
    }
    // Mutable because answers() is const and still has to lock.
    mutable std::mutex m_mutex;
    std::vector<engine::MethodResult> m_answers;
};

// testAndSet() returns true to the caller that found the mark clear and set it, and false to the
// next one.
TEST(AnsweredMark, OnlyTheFirstTestAndSetFindsItClear)
{
    auto mark = AnsweredMark::make();
    EXPECT_FALSE(mark->isSet());
    EXPECT_TRUE(mark->testAndSet());
    EXPECT_FALSE(mark->testAndSet());
    EXPECT_TRUE(mark->isSet());
}

TEST(PendingAnswer, RacingPathsAnswerExactlyOnce)
{
    // One race could turn out well by luck, so it is repeated with a fresh sink and answer each
    // round.
    for (int round = 0; round < 50; ++round) {
        auto sink = std::make_shared<RecordingSink>();
        PendingAnswer answer(sink);
        std::atomic<int> sideEffects{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> replies;
        for (int i = 0; i < 8; ++i) {
            // Each thread takes its own copy of the answer, and the copies share one mark;
            // otherwise all nine paths would win. The loop index is copied too, since it changes
            // while the threads run.
            replies.emplace_back([answer, i, &sideEffects, &go] {
                while (!go.load())
                    std::this_thread::yield();
                answer.answer(engine::MethodResult::success(i), [&] { ++sideEffects; });
            });
        }
        // Releases the eight waiting threads together, and this thread joins the race straight
        // away.
        go = true;
        answer.answer(statusReply(QLatin1StringView("3000")), [&] { ++sideEffects; });
        // The threads refer to locals of this round, so they have to finish before those go out of
        // scope and before the counts are read.
        for (auto &t : replies)
            t.join();
        EXPECT_EQ(sink->answers().size(), 1u);
        EXPECT_EQ(sideEffects.load(), 1) << "state tied to the answer changes for the winning path only";
    }
}

TEST(PendingAnswer, TimeOutAnswersWhenNothingElseDidAndLateRepliesAreDropped)
{
    auto sink = std::make_shared<RecordingSink>();
    PendingAnswer answer(sink);
    bool lateSideEffect = false;
    answer.answerAfter(50ms, statusReply(QLatin1StringView("3000")));
    ASSERT_TRUE(spinUntil([&] { return answer.isAnswered(); }));
    // The loser gets false back and its side effect is not run, so state tied to an answer cannot
    // change without that answer going out.
    EXPECT_FALSE(answer.answer(statusReply(QLatin1StringView("0")), [&] { lateSideEffect = true; }));
    ASSERT_EQ(sink->answers().size(), 1u);
    EXPECT_EQ(sink->answers().front().value, QVariant(QStringLiteral("3000")));
    EXPECT_FALSE(lateSideEffect) << "a reply after the time-out must change nothing";
}

TEST(PendingAnswer, TimeOutAfterTheReplyDoesNothing)
{
    auto sink = std::make_shared<RecordingSink>();
    PendingAnswer answer(sink);
    bool timeoutSideEffect = false;
    answer.answerAfter(30ms, nullReply(), [&] { timeoutSideEffect = true; });
    EXPECT_TRUE(answer.answer(flagReply(true)));
    // 120 ms is well past the 30 ms limit, so the time-out has had its chance to fire before the
    // sink is checked.
    spinFor(120);
    ASSERT_EQ(sink->answers().size(), 1u);
    EXPECT_EQ(sink->answers().front().value, QVariant(true));
    EXPECT_FALSE(timeoutSideEffect);
}

TEST(PendingAnswer, ErrorsGoOutWithoutDetails)
{
    auto sink = std::make_shared<RecordingSink>();
    // The code passes through unchanged, while the details given here are removed before the sink
    // sees the error.
    PendingAnswer(sink).answer(engine::MethodResult::error("xpc_connection_error", "lost", QVariant("details")));
    ASSERT_EQ(sink->answers().size(), 1u);
    EXPECT_EQ(sink->answers().front().errorCode, "xpc_connection_error");
    EXPECT_FALSE(sink->answers().front().errorDetails.isValid());
}

// A host operation whose back-end replies on another thread after the call's time-out: the app sees the
// time-out's answer, once.
TEST(PendingAnswer, OverTheChannelABackEndReplyAfterTheTimeOutIsDropped)
{
    // Both ends sit on one messenger under the same channel name: host answers the calls and app
    // makes them.
    engine::BinaryMessenger messenger;
    engine::MethodChannel host(&messenger, kVpnChannelName);
    engine::MethodChannel app(&messenger, kVpnChannelName);
    std::thread backEnd;
    std::atomic<bool> lateReplyTaken{false};
    host.setMethodCallHandler([&](const engine::MethodCall &, std::shared_ptr<engine::MethodResultSink> result) {
        PendingAnswer answer(std::move(result));
        answer.answerAfter(50ms, statusReply(QLatin1StringView("3000")));
        // The copy in the thread keeps the pending answer usable after the handler has returned.
        // At 200 ms it is far behind the 50 ms limit.
        backEnd = std::thread([answer, &lateReplyTaken] {
            std::this_thread::sleep_for(200ms);
            lateReplyTaken = answer.answer(statusReply(QLatin1StringView("0")));
        });
    });

    std::vector<engine::MethodResult> replies;
    app.invokeMethod("access", {}, [&](const engine::MethodResult &r) { replies.push_back(r); });
    ASSERT_TRUE(spinUntil([&] { return !replies.empty(); }));
    // Joining makes sure the late attempt has been made before its outcome is read. A std::thread
    // that is still joinable when destroyed would end the program.
    backEnd.join();
    // Gives a second reply time to cross the channel, so that a count of one really means that the
    // late one was dropped.
    spinFor(100);
    EXPECT_FALSE(lateReplyTaken.load());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies.front().value, QVariant(QStringLiteral("3000")));
}

}  // namespace
