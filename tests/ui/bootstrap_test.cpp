/*
 * Runs the application's whole start, or only its core services, against a fake platform and a
 * scripted host channel. The fixture publishes an engine and the channel through global providers,
 * each test bends one fake before starting, and the start then leaves its traces in four places:
 * the root widget of the view, the boot stage, the log file and the list of host calls. The tests
 * compare these traces, so a step that moves, vanishes or fails differently shows up in at least
 * one of them. The fakes must be set before the start runs, because the start reads them on its
 * way.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QRegularExpression>

#include "core/analytics/analytics_service.h"
#include "core/app_engine.h"
#include "core/app_error.h"
#include "core/boot_stage.h"
#include "startup/bootstrap.h"
#include "core/guarded_scope.h"
#include "core/logs/app_log.h"
#include "core/service_locator.h"
#include "engine.h"
#include "engine_view.h"
#include "observability/observability_fakes.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/scripted_vpn_channel.h"
#include "ui/root_app.h"
#include "ui/shell/error_screen.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "vpn/vpn_channel.h"

using namespace mirrow;
using namespace std::chrono_literals;

namespace {

// The UI context's core services, whose configuration refreshes start no dependents.
QCoro::Task<> startUiServices()
{
    // Not a coroutine itself: the inner task is passed on for runTask to drive.
    return app::initCoreServices(app::ServicesContext::Ui, app::ConfigRefresh(app::noConfigDependents()));
}

// Members are destroyed in reverse order of declaration, so the engine goes before the view it
// points to, and the platform fakes go last. TearDown runs before that, which means the global
// pointers are cleared while their targets still exist.
class BootstrapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine gets its view before it is published, so code that finds the engine through
        // AppEngine also finds a view to fill.
        engine.view = &view;
        app::AppEngine::set(&engine);
        app::VpnChannelProvider::set(channel);
        // Default answers for a start that succeeds. A test that needs another answer scripts it
        // after SetUp and before the start, as the init error test does.
        channel->answerValue("access", QString("0"));
        channel->answerValue("init", QString("0"));
        channel->answerValue("get_status", false);
    }
    void TearDown() override
    {
        app::AppEngine::set(nullptr);
        app::VpnChannelProvider::set(nullptr);
    }

    // The message lines of the log's boxed entries.
    QStringList logLines() const
    {
        QFile file(platform.supportDir.filePath("logs.txt"));
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns a list. If the open fails, the failure is recorded
        // and the list comes back empty.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // Only lines with this prefix are kept, which drops the box borders, and the prefix is
        // then cut off: "│ 🐛 ir PS" gives "ir PS". Its size counts UTF-16 units, the same units
        // mid() uses, so the emoji's two units are cut correctly.
        const QString messagePrefix = QStringLiteral("│ 🐛 ");
        QStringList messages;
        for (const QString &line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
            if (line.startsWith(messagePrefix))
                messages.append(line.mid(messagePrefix.size()));
        return messages;
    }

    // The markers without the readiness lines, which may interleave.
    QStringList markersWithoutReadiness() const
    {
        QStringList out;
        for (const QString &line : logLines())
            if (!line.startsWith("ir "))
                out.append(line);
        return out;
    }

    test::FakePlatform platform;
    std::shared_ptr<test::ScriptedVpnChannel> channel = std::make_shared<test::ScriptedVpnChannel>();
    engine::EngineView view;
    engine::Engine engine;
};

TEST_F(BootstrapTest, NormalStartShowsTheRootAndLogsTheMarkersInOrder)
{
    // With a clipboard that answers, GCdic appears among the markers below; the hanging clipboard
    // test expects it to be absent.
    platform.clipboard->content = QStringLiteral("https://example.test/open?source=partner&u=9");
    test::runTask(app::bootstrapApp());

    ASSERT_NE(qobject_cast<app::RootApp *>(view.rootWidget()), nullptr);
    EXPECT_EQ(app::BootStage::text(), "32.0");
    // Size, minimum and maximum are all equal, which leaves the user no room to resize the window.
    EXPECT_EQ(platform.window->currentSize, QSize(420, 720));
    EXPECT_EQ(platform.window->minimum, QSize(420, 720));
    EXPECT_EQ(platform.window->maximum, QSize(420, 720));

    // The lists are compared whole, so an extra, missing or swapped marker fails, not only a wrong
    // one.
    const QStringList expected{"----------PROD LOGS----------", "SDpgc", "RSc", "Iarc", "Ssc", "WI", "Tlfcs", "Tlfcc",
                               "GCdic", "Brc", "acsacfes", "Str()", "r()e"};
    EXPECT_EQ(markersWithoutReadiness(), expected);
    // The readiness lines may arrive in any order, so they are sorted before the comparison. Each
    // name must still occur exactly once, since a duplicate would make the list longer.
    QStringList readiness;
    for (const QString &line : logLines())
        if (line.startsWith("ir "))
            readiness.append(line.mid(3));
    readiness.sort();
    EXPECT_EQ(readiness, (QStringList{"A", "FSS", "NRA", "PI", "PS"}));

    // Helper mode (the test binary has no packet-tunnel plug-in): access is asked before init; after init
    // the tunnel properties load on their own.
    QStringList hostCalls = channel->calls;
    hostCalls.removeAll("tunnel_property");
    EXPECT_EQ(hostCalls, (QStringList{"access", "init", "get_status"}));
    // indexOf gives -1 for a call that was not made, so this also fails when the tunnel properties
    // are never asked for.
    EXPECT_GT(channel->calls.indexOf("tunnel_property"), channel->calls.indexOf("init"));
    // Arguments are matched to calls by position: "access" is call 0 and "init" is call 1. A new
    // host call before init would shift this index.
    const QVariantMap init = channel->arguments.at(1);
    EXPECT_EQ(init.value("app"), "vesk");
    EXPECT_EQ(init.value("device_brand"), "apple");
    EXPECT_EQ(init.value("device_model"), "macbookpro18,3");
    EXPECT_EQ(init.value("device_name"), "test-mac");
}

TEST_F(BootstrapTest, HangingClipboardDelaysTheStartByAtMostTwoSeconds)
{
    platform.clipboard->hang = true;
    // The 4000 ms bound covers the whole start, not the clipboard wait alone. The run itself is
    // given 8 s, so a start of 5 s can still finish and fail on the measured time.
    QElapsedTimer timer;
    timer.start();
    test::runTask(app::bootstrapApp(), 8s);
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_NE(qobject_cast<app::RootApp *>(view.rootWidget()), nullptr);
    // In a normal start Brc comes after GCdic. Seeing Brc without GCdic shows that the start gave
    // up on the clipboard and went on.
    EXPECT_FALSE(markersWithoutReadiness().contains("GCdic"));
    EXPECT_TRUE(markersWithoutReadiness().contains("Brc"));
}

TEST_F(BootstrapTest, FailureInTheDeviceContextShowsTheCrashScreenWithStageAndShortStack)
{
    platform.device->fail = true;
    test::runTask(app::bootstrapApp());

    auto *screen = qobject_cast<app::ErrorScreen *>(view.rootWidget());
    ASSERT_NE(screen, nullptr);
    // After the host's "access" (helper mode), before "init".
    EXPECT_EQ(app::BootStage::text(), "25.0");
    auto *headline = screen->findChild<QLabel *>("errorHeadline");
    ASSERT_NE(headline, nullptr);
    EXPECT_EQ(headline->text(), "Error 25.0");
    auto *detail = screen->findChild<QLabel *>("errorDetail");
    ASSERT_NE(detail, nullptr);
    // Raised by the platform, passed through the bootstrap's own step.
    EXPECT_TRUE(detail->text().endsWith(": device information unavailable")) << detail->text().toStdString();
    // Together with the check above, this accepts a text such as "b:12:5: device information
    // unavailable": a short stack first, the message last.
    EXPECT_TRUE(detail->text().contains(QRegularExpression("^b:\\d+:\\d+"))) << detail->text().toStdString();
    EXPECT_TRUE(logLines().contains("device information unavailable"));
    // No "init" follows, so a failed device lookup ends the start before the host is initialised.
    EXPECT_EQ(channel->calls, (QStringList{"access"}));
}

TEST_F(BootstrapTest, AHostErrorOnInitIsPrintedAndTheStartGoesOn)
{
    channel->answerError("init", "timeout", "Helper did not respond in time");
    test::runTask(app::bootstrapApp());
    EXPECT_NE(qobject_cast<app::RootApp *>(view.rootWidget()), nullptr);
    // The message may reach the channel after the start has finished, so the test waits for it.
    // Reading the arguments of "print" makes sense only once that call exists.
    ASSERT_TRUE(test::spinUntil([&] { return channel->count("print") == 1; }));
    EXPECT_EQ(channel->lastArguments("print").value("message"),
              "init: PlatformException(timeout, Helper did not respond in time)");
}

TEST_F(BootstrapTest, WindowFailureIsLoggedAndTheStartGoesOn)
{
    // Unlike a device failure, this one must not replace the root with the crash screen; the log
    // is the place where it shows.
    platform.window->failSetSize = true;
    test::runTask(app::bootstrapApp());
    EXPECT_NE(qobject_cast<app::RootApp *>(view.rootWidget()), nullptr);
    EXPECT_TRUE(logLines().contains("window not ready"));
}

TEST_F(BootstrapTest, SecondInitInOneContextReloadsThePreferences)
{
    // The program starts its services once per context; only a test starts them twice.
    app::ServiceLocator::instance().setAllowReassignment(true);
    test::runTask(startUiServices());
    test::runTask(startUiServices());
    // Starting the services alone leaves the stage at 9.0, whereas a full start ends at 32.0.
    EXPECT_EQ(app::BootStage::text(), "9.0");
    const QStringList lines = logLines();
    const auto reload = lines.indexOf("Ir:S");
    ASSERT_GE(reload, 0);
    EXPECT_EQ(lines.at(lines.indexOf("Irc:S", reload) - 1), "Ir:S");
}

TEST_F(BootstrapTest, ASecondStartOfTheServicesInTheProgramIsRefused)
{
    // No service of a context is replaced behind the backs of those that hold it.
    test::runTask(startUiServices());
    // The first start has filled the locator and reassignment was not allowed here, so the second
    // one throws, and runTask passes the exception on to the test.
    EXPECT_THROW(test::runTask(startUiServices()), app::ServiceLocatorError);
}

TEST_F(BootstrapTest, UncaughtAsyncErrorsReachAnalyticsAsAppAsync)
{
    app::main({});
    // app::main is not awaited, so the final stage is the sign that the start is over and
    // analytics can be fetched.
    ASSERT_TRUE(test::spinUntil([&] { return app::BootStage::text() == "32.0"; }));
    auto analytics = test::recordingAnalytics();
    ASSERT_NE(analytics, nullptr);
    // The unreachable co_return makes this lambda a coroutine. Without it the exception would
    // leave the call failing() itself and never reach detach().
    auto failing = []() -> QCoro::Task<> {
        throw std::runtime_error("late failure");
        co_return;
    };
    app::detach(failing());
    ASSERT_TRUE(test::spinUntil([&] { return analytics->eventNames().contains("error_app_async"); }));
    EXPECT_EQ(analytics->events.last().name, "error_app_async");
    EXPECT_EQ(analytics->events.last().parameters.value("reason"), "late failure");
}

// A suite of its own, so its process has painted no root view before (the first frame is once per process).
class StartStyleSheetTest : public BootstrapTest {};

TEST_F(StartStyleSheetTest, TheKitStyleSheetReachesTheRootViewRightAfterItsFirstFrame)
{
    test::runTask(app::bootstrapApp());
    auto *root = qobject_cast<app::RootApp *>(view.rootWidget());
    ASSERT_NE(root, nullptr);
    // The skin's colours and font are there from the start; the sheet is not parsed for the first frame.
    EXPECT_EQ(root->palette().color(QPalette::Window), app::Skin::current().values().pageBackground);
    EXPECT_TRUE(root->styleSheet().isEmpty());

    // Nothing is painted until the view is shown, so the sheet checked as empty above can only
    // arrive after this point.
    view.resize(420, 720);
    view.show();
    // Well before the fallback for a root view that is never painted.
    ASSERT_TRUE(test::spinUntil([&] { return !root->styleSheet().isEmpty(); }, 2s));
    EXPECT_EQ(root->styleSheet(), app::themeStyleSheet(app::Skin::current()));
}

}  // namespace
