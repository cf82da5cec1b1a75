// The app's countdown in whole seconds: what a reading shows for a time left, that each reading shows every
// second once on the deadline's whole seconds (on a clock the test moves), and that a real run does too.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>

#include "core/timing/second_countdown.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "ui/store/payment/payment_pending_page.h"

namespace mirrow::test {
namespace {

TEST(SecondCountdown, ReadsTheSecondThatHasBegun)
{
    const struct {
        qint64 remainingMs;
        int seconds;
        const char *text;
    } kCases[] = {
        {600'000, 600, "0:10:00"},  // at the start
        {599'950, 600, "0:10:00"},  // a moment later: ten minutes are not yet down to 9:59
        {599'005, 599, "0:09:59"},  // a tick a few milliseconds early shows its own second
        {598'950, 599, "0:09:59"},  // and one that came late
        {3'600'000, 3600, "1:00:00"},
        {900, 1, "0:00:01"},
        {0, 0, "0:00:00"},
        {-40, 0, "0:00:00"},
    };
    for (const auto &row : kCases) {
        EXPECT_EQ(app::SecondCountdown::secondsFor(row.remainingMs), row.seconds) << row.remainingMs;
        EXPECT_EQ(app::countdownText(row.remainingMs), QString::fromLatin1(row.text)) << row.remainingMs;
    }
}

using Reading = app::SecondCountdown::Reading;

// What a countdown showed, each with the time left when it showed it.
struct Shown {
    int seconds;
    qint64 leftMs;
    bool operator==(const Shown &other) const { return seconds == other.seconds && leftMs == other.leftMs; }
};
void PrintTo(const Shown &shown, std::ostream *out) { *out << shown.seconds << " at " << shown.leftMs << " ms"; }

TEST(SecondCountdown, EachReadingShowsEverySecondOnceOnTheDeadlinesWholeSeconds)
{
    const struct {
        const char *name;
        Reading reading;
        qint64 leftMs;
        std::vector<Shown> shown;
    } kCases[] = {
        {"seconds begun, from a whole second", Reading::SecondsBegun, 3000, {{3, 3000}, {2, 2000}, {1, 1000}, {0, 0}}},
        {"seconds begun, from within a second", Reading::SecondsBegun, 2500, {{3, 2500}, {2, 2000}, {1, 1000}, {0, 0}}},
        {"whole seconds, from within a second", Reading::WholeSeconds, 2500, {{2, 2500}, {1, 2000}, {0, 1000}}},
        {"whole seconds, a moment past a second", Reading::WholeSeconds, 2001, {{2, 2001}, {1, 2000}, {0, 1000}}},
        {"whole seconds, a moment before a second", Reading::WholeSeconds, 1999, {{1, 1999}, {0, 1000}}},
    };
    for (const auto &row : kCases) {
        SCOPED_TRACE(row.name);
        auto clock = std::make_shared<ManualCountdownClock>(1'000'000);
        app::SecondCountdown countdown;
        countdown.setClock(clock);
        countdown.setReading(row.reading);
        std::vector<Shown> shown;
        std::optional<qint64> finishedAt;
        QObject::connect(&countdown, &app::SecondCountdown::ticked,
                         [&](int seconds) { shown.push_back({seconds, countdown.remainingMs()}); });
        QObject::connect(&countdown, &app::SecondCountdown::finished, [&] { finishedAt = countdown.remainingMs(); });
        countdown.start(clock->nowMs() + row.leftMs);
        shown.insert(shown.begin(), Shown{countdown.secondsLeft(), row.leftMs});
        for (qint64 step = 0; step <= row.leftMs + 1000 && countdown.running(); ++step)
            clock->advance(std::chrono::milliseconds(1));
        EXPECT_EQ(shown, row.shown) << "each second once, none skipped";
        EXPECT_EQ(finishedAt, 0) << "it ends at the deadline";
        EXPECT_FALSE(countdown.running());
        EXPECT_EQ(clock->running(), 0) << "no wake is left behind";
    }
}

TEST(SecondCountdown, AReceiverMayRestartOrStopItFromItsTick)
{
    auto clock = std::make_shared<ManualCountdownClock>();
    app::SecondCountdown countdown;
    countdown.setClock(clock);
    QList<int> shown;
    bool restarted = false;
    QObject::connect(&countdown, &app::SecondCountdown::ticked, [&](int seconds) {
        shown.append(seconds);
        if (seconds == 1 && !restarted) {
            restarted = true;
            countdown.startSeconds(3);
        } else if (seconds == 2 && restarted) {
            countdown.stop();
        }
    });
    QSignalSpy finished(&countdown, &app::SecondCountdown::finished);
    countdown.startSeconds(2);
    clock->advance(std::chrono::seconds(10));
    EXPECT_EQ(shown, (QList<int>{1, 2})) << "the restart counts from 3; the stop ends it";
    EXPECT_EQ(countdown.secondsLeft(), 2);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(clock->running(), 0);
}

TEST(SecondCountdown, ShowsEverySecondOnceAndEndsAtTheDeadline)
{
    // The wall clock and real precise timers.
    app::SecondCountdown countdown;
    QList<int> shown;
    QList<qint64> leftAtTick;
    QObject::connect(&countdown, &app::SecondCountdown::ticked, [&](int seconds) {
        shown.append(seconds);
        leftAtTick.append(countdown.deadline() - QDateTime::currentMSecsSinceEpoch());
    });
    QSignalSpy finished(&countdown, &app::SecondCountdown::finished);
    // Not on a whole second from now: the first tick comes when the deadline's second turns, not a second
    // after the start.
    countdown.start(QDateTime::currentMSecsSinceEpoch() + 1'300);
    EXPECT_EQ(countdown.secondsLeft(), 2);
    EXPECT_TRUE(countdown.running());
    ASSERT_TRUE(spinUntil([&] { return !finished.isEmpty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(shown, (QList<int>{1, 0})) << "each second once, none skipped";
    for (int i = 0; i < leftAtTick.size(); ++i)
        EXPECT_LE(leftAtTick[i], qint64(shown[i]) * 1000 + 20) << "a tick never comes before its second";
    EXPECT_FALSE(countdown.running());

    countdown.start(QDateTime::currentMSecsSinceEpoch() - 5);
    EXPECT_EQ(countdown.secondsLeft(), 0);
    EXPECT_FALSE(countdown.running()) << "a deadline already past counts nothing";
}

}  // namespace
}  // namespace mirrow::test
