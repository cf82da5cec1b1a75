/*
 * Checks the coroutine helpers for order, time limits and single answers. Tests that depend on the
 * event loop keep their tasks in local variables and turn the loop by hand until a flag or a list
 * shows progress. Events opened by the test decide when a coroutine may go on, so the order of
 * steps does not rest on sleeps. The claim test uses real threads instead, and the result test
 * needs no event loop at all.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <thread>

#include "async/answered_once.h"
#include "async/async_lock.h"
#include "async/async_result.h"
#include "async/timeout.h"

using namespace mirrow;
using namespace std::chrono_literals;

namespace {

// Checks the condition before each round of events, so one that already holds returns at once. It
// is evaluated again at the end, so it should have no side effects, and one that comes true in the
// last round still counts.
bool spinEventsUntil(const std::function<bool()> &condition, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

// The name and the event are copied into the coroutine's frame, while the lock and the list are
// references that must outlive the task. Setting the caller's event still wakes this copy.
QCoro::Task<> holdLock(AsyncLock &lock, QStringList &order, QString name, AsyncEvent release)
{
    auto guard = co_await lock.lock();
    order.append(name + "+");
    co_await release;
    order.append(name + "-");
}

TEST(AsyncLock, GrantsInArrivalOrderOneAtATime)
{
    AsyncLock lock;
    QStringList order;
    AsyncEvent releaseA, releaseB, releaseC;
    auto a = holdLock(lock, order, "a", releaseA);
    auto b = holdLock(lock, order, "b", releaseB);
    auto c = holdLock(lock, order, "c", releaseC);
    // A QCoro task runs on the caller's stack until it first suspends, so "a+" is there before any
    // event is processed.
    EXPECT_EQ(order, QStringList{"a+"});
    EXPECT_EQ(lock.waiting(), 2);
    releaseB.set();  // b is waiting, so nothing moves yet
    releaseA.set();
    // b's release came first, so b passes straight through and c takes the lock.
    ASSERT_TRUE(spinEventsUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (QStringList{"a+", "a-", "b+", "b-", "c+"}));
    releaseC.set();
    ASSERT_TRUE(spinEventsUntil([&] { return order.size() == 6; }));
    EXPECT_FALSE(lock.isLocked());
}

QCoro::Task<int> slow(AsyncEvent gate)
{
    co_await gate;
    co_return 7;
}

TEST(WithTimeout, ReturnsTheValueOrRaisesAfterTheLimit)
{
    AsyncEvent open;
    open.set();
    std::optional<int> value;
    // Named lambdas: a coroutine lambda's captures live in the lambda object.
    auto fastBody = [&]() -> QCoro::Task<> { value = co_await withTimeout(slow(open), 1s); };
    auto fast = fastBody();
    ASSERT_TRUE(spinEventsUntil([&] { return value.has_value(); }));
    EXPECT_EQ(*value, 7);

    // This event is never set, so only the time limit can end the wait.
    AsyncEvent never;
    bool timedOut = false;
    QElapsedTimer timer;
    timer.start();
    auto stuckBody = [&]() -> QCoro::Task<> {
        try {
            co_await withTimeout(slow(never), 50ms);
        } catch (const TimeoutError &) {
            timedOut = true;
        }
    };
    auto stuck = stuckBody();
    ASSERT_TRUE(spinEventsUntil([&] { return timedOut; }));
    // Leaves 5 ms of slack below the 50 ms limit for a timer that fires slightly early.
    EXPECT_GE(timer.elapsed(), 45);
}

QCoro::Task<std::shared_ptr<int>> answerAtOnce(std::shared_ptr<int> value) { co_return value; }

// A wait that is answered well before its limit lets go of the answer when it ends, not when the limit
// passes: a connect makes such waits each time, and their answers piled up for the whole limit.
TEST(WithTimeout, AnEarlyAnswerIsNotKeptUntilTheLimit)
{
    // Watches the answer without keeping it alive, so it expires once the last owner lets go.
    std::weak_ptr<int> answer;
    bool done = false;
    auto body = [&]() -> QCoro::Task<> {
        {
            auto value = std::make_shared<int>(7);
            answer = value;
            auto call = answerAtOnce(std::move(value));
            // The limit is far longer than the 3 s the test spins, so an expired answer cannot be
            // due to the limit passing.
            const std::shared_ptr<int> got = co_await withTimeout(std::move(call), 1h);
            EXPECT_EQ(*got, 7);
        }
        done = true;
    };
    auto run = body();
    ASSERT_TRUE(spinEventsUntil([&] { return done; }));
    EXPECT_TRUE(answer.expired());
}

TEST(AnsweredOnce, ExactlyOneOfManyThreadsClaims)
{
    auto once = AnsweredOnce::create();
    // Atomic because, if claim() let several threads through, they would count at the same time.
    std::atomic<int> winners = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            if (once->claim())
                ++winners;
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(winners, 1);
    EXPECT_TRUE(once->isAnswered());
}

TEST(AsyncResult, FirstResolveWinsAndWakesEveryWaiter)
{
    AsyncResult<int> result;
    int seen = 0;
    // The right side of += is evaluated first, so each waiter reads the sum after it wakes, and
    // two answers of 5 add up to 10.
    auto waiter = [&]() -> QCoro::Task<> { seen += co_await result; };
    auto w1 = waiter();
    auto w2 = waiter();
    EXPECT_TRUE(result.resolve(5));
    EXPECT_FALSE(result.resolve(6));
    EXPECT_EQ(seen, 10);
}

}  // namespace
