// The application delegate: reopening, universal links, later launches and quitting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <thread>

#include "app_delegate.h"
#include "platform/deep_links.h"
#include "plugins/plugins.h"
#include "host/link_socket.h"
#include "support/run_task.h"

using namespace mirrow;
using namespace std::chrono_literals;
using test::spinUntil;

namespace {

// Collects the links that come out of the shared deep link hub, in order of arrival, so that a
// test can tell what the app received. The tests drive a real AppDelegate, directly or through a
// launch handed over on a local socket, and watch real top-level windows for the effect.
class DelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The callback holds this, so the subscription must end before the fixture is destroyed;
        // TearDown() sees to that.
        m_subscription = host::sharedDeepLinks()->subscribe([this](const QUrl &link) { links.append(link); });
    }
    void TearDown() override { host::sharedDeepLinks()->unsubscribe(m_subscription); }

    // Gives the delegate a finish step that does nothing and reports that no helper is used, for
    // tests that are not about quitting.
    static host::AppDelegate::Termination quietTermination()
    {
        host::AppDelegate::Termination termination;
        termination.usesHelper = [] { return false; };
        termination.finish = [] {};
        return termination;
    }

    QList<QUrl> links;
    int m_subscription = 0;
};

TEST_F(DelegateTest, KeepsRunningWithoutWindowsAndReopenShowsThemInFront)
{
    host::AppDelegate delegate(quietTermination());
    EXPECT_FALSE(delegate.applicationShouldTerminateAfterLastWindowClosed());
    // Qt's own flag must agree with the delegate's answer: it is true by default, and closing the
    // last window would then quit the application.
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());

    QMainWindow main;
    QMainWindow other;
    main.show();
    other.hide();
    ASSERT_TRUE(host::AppDelegate::hasVisibleWindows());
    // With a window on screen a reopen changes nothing.
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(true));
    EXPECT_FALSE(other.isVisible());

    // Closing only hides this window, so now neither is visible. The reopen must bring back both,
    // including the one that was never shown.
    main.close();
    EXPECT_FALSE(host::AppDelegate::hasVisibleWindows());
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(other.isVisible());
}

TEST_F(DelegateTest, UniversalLinksReachTheAppAndNothingIsRestored)
{
    host::AppDelegate delegate(quietTermination());
    // The return value says nothing about delivery: it is false for an empty list, for an empty
    // URL and also for the real link below, which does arrive.
    EXPECT_FALSE(delegate.continueUserActivity({}));
    EXPECT_FALSE(delegate.continueUserActivity({QUrl()}));
    EXPECT_TRUE(links.isEmpty()) << "an activity without a link gives the app nothing";

    EXPECT_FALSE(delegate.continueUserActivity({QUrl("https://www.service.test/open/store?type=vip")}));
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0], QUrl("https://www.service.test/open/store?type=vip"));
}

TEST_F(DelegateTest, ALaterLaunchBringsTheWindowBackAndHandsOverItsLink)
{
    const QString socket = test::linkSocketPath();
    ASSERT_TRUE(host::listenForAppLinks(socket));
    host::AppDelegate delegate(quietTermination());
    QMainWindow window;
    window.hide();

    // An ordinary argument is not a link, so this launch shows the window and leaves the list
    // empty.
    ASSERT_TRUE(host::handOffLaunch(socket, {"--lang=en"}));
    ASSERT_TRUE(spinUntil([&] { return window.isVisible(); })) << "a plain second launch shows the window";
    EXPECT_TRUE(links.isEmpty());

    // Hidden again, so that the visibility check below can only be met by the second launch.
    window.hide();
    ASSERT_TRUE(host::handOffLaunch(socket, {"mirrowvpn://open/faq"}));
    ASSERT_TRUE(spinUntil([&] { return !links.isEmpty(); }));
    EXPECT_EQ(links[0], QUrl("mirrowvpn://open/faq"));
    EXPECT_TRUE(window.isVisible());

    // The list keeps growing, so the third launch is recognised by a size of 2. The link stands
    // before the 9000 characters of padding.
    ASSERT_TRUE(host::handOffLaunch(socket, {"https://www.service.test/open/menu", QString(9000, 'x')}));
    ASSERT_TRUE(spinUntil([&] { return links.size() == 2; })) << "an overlong launch still hands over its link";
    EXPECT_EQ(links[1], QUrl("https://www.service.test/open/menu"));
}

// The window comes back to the front from wherever the user left it, though a surface outside the window
// manager's hands is on screen all along (as the icon an XEmbed tray holds is).
TEST_F(DelegateTest, ALaterLaunchBringsTheWindowBackFromWhereverItWas)
{
    const QString socket = test::linkSocketPath();
    ASSERT_TRUE(host::listenForAppLinks(socket));
    host::AppDelegate delegate(quietTermination());
    // This window stays visible through all the cases, so merely asking whether some window is on
    // screen would say yes even while the main window is hidden.
    QWidget trayIconWindow(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    trayIconWindow.resize(22, 22);
    trayIconWindow.show();

    // leave puts the window away and left reports when that has taken effect. maximised is the
    // state the window has before it is left and must have again afterwards.
    const struct {
        const char *name;
        std::function<void(QMainWindow &window, QWidget &other)> leave;
        std::function<bool(QMainWindow &window)> left;
        bool maximised;
    } cases[] = {
        {"hidden from the tray", [](QMainWindow &window, QWidget &) { window.hide(); },
         [](QMainWindow &window) { return !window.isVisible(); }, false},
        {"minimised", [](QMainWindow &window, QWidget &) { window.showMinimized(); },
         [](QMainWindow &window) { return window.isMinimized(); }, false},
        {"minimised while maximised", [](QMainWindow &window, QWidget &) { window.showMinimized(); },
         [](QMainWindow &window) { return window.isMinimized(); }, true},
        {"behind another window",
         [](QMainWindow &, QWidget &other) {
             // Here the window stays visible and is not minimised; losing activation is the only
             // change, so the launch has to activate it and not just show it.
             other.show();
             other.raise();
             other.activateWindow();
         },
         [](QMainWindow &window) { return QApplication::activeWindow() != &window; }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QMainWindow window;
        // Another of the program's windows: it may come back too, but the main window ends in front.
        QWidget other(nullptr, Qt::Window);
        other.resize(200, 100);
        window.resize(320, 240);
        if (c.maximised)
            window.showMaximized();
        else
            window.show();
        window.activateWindow();
        // Activation arrives through the event loop. Without this wait, the last case's left check
        // would already hold before the other window had taken over.
        ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &window; }));
        c.leave(window, other);
        ASSERT_TRUE(spinUntil([&] { return c.left(window); }));

        ASSERT_TRUE(host::handOffLaunch(socket, {}));
        // The result is not checked here: after a timeout, the separate expectations below show
        // which condition failed.
        spinUntil([&] {
            return QApplication::activeWindow() == &window && window.isVisible() && !window.isMinimized() &&
                   window.isMaximized() == c.maximised;
        });
        EXPECT_EQ(QApplication::activeWindow(), &window) << "the window is the active one again";
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.isMinimized());
        EXPECT_EQ(window.isMaximized(), c.maximised);
        other.hide();
    }
}

TEST_F(DelegateTest, WithoutADelegateALaterLaunchOnlyDeliversItsLink)
{
    const QString socket = test::linkSocketPath();
    ASSERT_TRUE(host::listenForAppLinks(socket));
    QMainWindow window;
    window.hide();
    // With no delegate alive, the listener still passes the link to the hub, but nothing brings
    // the window back.
    ASSERT_TRUE(host::handOffLaunch(socket, {"mirrowvpn://open/store"}));
    ASSERT_TRUE(spinUntil([&] { return !links.isEmpty(); }));
    EXPECT_EQ(links[0], QUrl("mirrowvpn://open/store"));
    EXPECT_FALSE(window.isVisible());
}

// How the helper answers the request to exit at quit.
enum class HelperAnswer { NotHelperMode, AtOnce, FromAnotherThread, Never };

// endsBeforeLimit says whether finish is expected before the limit. The packet-tunnel case returns
// early and does not read it.
struct QuitCase {
    const char *name;
    HelperAnswer answer;
    bool endsBeforeLimit;
};

class Quitting : public ::testing::TestWithParam<QuitCase> {};

TEST_P(Quitting, EndsWhenTheHelperAnswersOrAtTheLimitWithoutBlocking)
{
    const QuitCase &c = GetParam();
    // The limit is how long the quit waits for the helper, and the bound is when the process is
    // ended regardless. The bound is the larger, so the two stages can be told apart by time.
    constexpr auto kLimit = 400ms;
    constexpr auto kBound = 700ms;
    std::atomic_int shutdownCalls = 0;
    // When the process would have been ended, in milliseconds after the quit request.
    auto endedAt = std::make_shared<std::atomic<qint64>>(-1);
    bool finished = false;
    std::thread answering;
    QElapsedTimer clock;

    host::AppDelegate::Termination termination;
    termination.usesHelper = [&] { return c.answer != HelperAnswer::NotHelperMode; };
    termination.limit = kLimit;
    termination.bound = kBound;
    termination.finish = [&] { finished = true; };
    // In the Never case done is simply dropped, which leaves the limit as the only way to finish.
    // With AtOnce it runs before this function has returned to the delegate.
    termination.shutdownHelper = [&](std::function<void()> done) {
        ++shutdownCalls;
        if (c.answer == HelperAnswer::AtOnce)
            done();
        else if (c.answer == HelperAnswer::FromAnotherThread)
            answering = std::thread([done] {
                // The delay puts the answer after the quit event has been handled, yet far below
                // the limit of 400 ms.
                std::this_thread::sleep_for(50ms);
                done();
                done();  // a late second signal changes nothing
            });
    };
    clock.start();
    // Captures the shared pointer and a copy of the running clock by value, so a late call stays
    // valid even after the test has returned. The clock must be started before this copy is made.
    termination.endProcess = [endedAt, started = clock] { *endedAt = started.elapsed(); };
    host::AppDelegate delegate(termination);
    QMainWindow window;
    window.show();

    // The way every quit request arrives: the application's quit event.
    QEvent quit(QEvent::Quit);
    // sendEvent() delivers synchronously, so the checks that follow see the state right after the
    // request.
    QCoreApplication::sendEvent(qApp, &quit);
    delegate.applicationWillTerminate();  // a second request changes nothing
    EXPECT_TRUE(delegate.isTerminating());

    // Whatever holds the process after its event loop ended, it is ended at the bound.
    const auto expectEndedAtTheBound = [&] {
        ASSERT_TRUE(spinUntil([&] { return *endedAt >= 0; }, 5s));
        // Allows for a timer that fires slightly early: 690 ms or more passes.
        EXPECT_GE(*endedAt, kBound.count() - 10);
    };
    if (c.answer == HelperAnswer::NotHelperMode) {
        EXPECT_TRUE(finished) << "packet-tunnel mode ends at once";
        EXPECT_EQ(shutdownCalls, 0) << "and leaves the tunnel alone";
        EXPECT_TRUE(window.isVisible());
        expectEndedAtTheBound();
        return;
    }
    EXPECT_FALSE(window.isVisible()) << "the window goes at once while the helper is asked";
    // This holds for AtOnce as well: even when done has already been called, finish must come
    // later, through the event loop.
    EXPECT_FALSE(finished) << "the event loop goes on while the helper is asked";
    ASSERT_TRUE(spinUntil([&] { return finished; }, 5s));
    const auto elapsed = std::chrono::milliseconds(clock.elapsed());
    // Only the FromAnotherThread case has a thread to join, and destroying a joinable std::thread
    // would terminate the program. The elapsed time is read first, so the join does not count.
    if (answering.joinable())
        answering.join();
    EXPECT_EQ(shutdownCalls, 1);
    if (c.endsBeforeLimit)
        EXPECT_LT(elapsed, kLimit);
    else
        EXPECT_GE(elapsed, kLimit - 10ms);
    // Nothing finishes a second time when the limit passes later.
    finished = false;
    // The condition is never true, so this just runs the event loop for 400 ms, long enough for
    // the limit counted from the quit request to pass.
    spinUntil([] { return false; }, kLimit);
    EXPECT_FALSE(finished);
    expectEndedAtTheBound();
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, Quitting,
                         ::testing::Values(QuitCase{"PacketTunnelMode", HelperAnswer::NotHelperMode, true},
                                           QuitCase{"HelperAnswersAtOnce", HelperAnswer::AtOnce, true},
                                           QuitCase{"HelperAnswersFromItsThread", HelperAnswer::FromAnotherThread, true},
                                           QuitCase{"SilentHelper", HelperAnswer::Never, false}),
                         [](const ::testing::TestParamInfo<QuitCase> &param) { return std::string(param.param.name); });

}  // namespace
