// The app's countdown in whole seconds: what a reading shows for a time left, and that a real run shows
// every second once, on ticks at the deadline's whole seconds.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>

#include "core/timing/second_countdown.h"
#include "store/payment/payment_pending_page.h"
#include "support/run_task.h"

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

TEST(SecondCountdown, ShowsEverySecondOnceAndEndsAtTheDeadline)
{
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
