#pragma once

#include <QAbstractAnimation>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <functional>

namespace mirrow::test {

// Animations and timers that run anywhere under `root`: an idle view has none.
inline int runningClocks(const QObject *root)
{
    int running = 0;
    for (const QAbstractAnimation *animation : root->findChildren<QAbstractAnimation *>())
        running += animation->state() == QAbstractAnimation::Running ? 1 : 0;
    for (const QTimer *timer : root->findChildren<QTimer *>())
        running += timer->isActive() ? 1 : 0;
    return running;
}

// Runs the event loop until the condition holds or the time is up; the condition's last answer.
inline bool spinUntil(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < timeoutMs)
        QTest::qWait(10);
    return condition();
}

}  // namespace mirrow::test
