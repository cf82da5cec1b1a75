/*
 * Checks the tray from both ends: the pure functions that turn a status into text, icon and region
 * by table, and the controller through a fixture of fakes. Input reaches the controller as events
 * passed to the listener it left on the fake tray; the outcome is read back from that tray's
 * labels, icon and tooltip, from the fake window, and from a list of recorded events. Much of the
 * controller's work finishes later on the event loop, so the tests run its tasks to their end or
 * spin until a condition holds before they judge.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QTest>
#include <QWidget>

#include "support/fake_assets.h"
#include "support/fake_session_neighbours.h"
#include "core/app_engine.h"
#include "core/pictures/asset_alias.h"
#include "core/i18n/locale_model.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "fake_tray.h"
#include "platform/platform_registry.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "ui/navigator_root_view.h"
#include "ui/shell/skin/assets.h"
#include "vpn/tray_controller.h"

using namespace mirrow;

namespace {

struct StatusCase {
    const char *name;
    app::TrayStatus status;
    const char *expectedKey;
};

class TrayStatusByTunnel : public ::testing::TestWithParam<StatusCase> {
protected:
    // Runs once for the whole table. The expected text goes through the same translation, so a row
    // pins the key and not the English wording.
    static void SetUpTestSuite() { test::runTask(app::LocaleModel::instance().loadBuiltInTranslations("en")); }
};

TEST_P(TrayStatusByTunnel, SpellsTheStateAndChecksTheIconOnlyWhenVerified)
{
    const StatusCase &c = GetParam();
    EXPECT_EQ(app::trayStatusText(c.status), app::translate(QString::fromLatin1(c.expectedKey)));
    // Comparing the two booleans tests both directions: a verified row must have the mark, and an
    // unverified one must not.
    EXPECT_EQ(app::trayIconTemplate(c.status.verified).contains(QLatin1String("_check")), c.status.verified);
}

// Neighbouring rows differ in one flag to show what decides. upValidating and upUnverified differ
// only in the fourth, and upUnverified and upVerified only in the second. The last row has the
// first flag set but not the third, and still reads as disconnected.
INSTANTIATE_TEST_SUITE_P(
    Tunnel, TrayStatusByTunnel,
    ::testing::Values(
        StatusCase{"down", {false, false, false, false, {}}, "tray_status_disconnected"},
        StatusCase{"upValidating", {true, false, true, true, QString("us_west")}, "tray_status_validating"},
        StatusCase{"upUnverified", {true, false, true, false, QString("us_west")}, "tray_status_internet_unverified"},
        StatusCase{"upVerified", {true, true, true, false, QString("us_west")}, "tray_status_connected"},
        StatusCase{"upVerifiedNoSelection", {true, true, true, false, std::nullopt}, "tray_status_connected"},
        // A failed probe that switches the tunnel off does not count as connected.
        StatusCase{"upButNotConnected", {true, false, false, false, {}}, "tray_status_disconnected"}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(TrayRegion, FallsBackToTheKeyAndIsEmptyWithoutASelection)
{
    EXPECT_EQ(app::trayRegionText(std::nullopt), QString());
    EXPECT_EQ(app::trayRegionText(QStringLiteral("xx_nowhere")), QStringLiteral("xx_nowhere"));
}

class TrayControllerTest : public ::testing::Test {
protected:
    // The tray is registered and both recorders are in place before setUpTray, so nothing the
    // controller does from then on escapes the fakes. The menu is built asynchronously, hence the
    // wait at the end.
    void SetUp() override
    {
        test::runTask(app::LocaleModel::instance().loadBuiltInTranslations("en"));
        platform::registry().provide<platform::TrayIcon>(tray);
        // Echoing the path makes each asset count as found under its own name, so a test can read
        // from the tray's icon which asset was chosen.
        assets.answer = [](const QString &path, const app::AssetOptions &) { return std::optional<QString>(path); };
        controller = std::make_unique<app::TrayController>();
        controller->setEndApp([this] { events << QStringLiteral("end"); });
        tunnel.onSwitchOff = [this] { events << QStringLiteral("turnOff"); };
        controller->setUpTray(app::appRootView(), tunnel, assets);
        test::spinUntil([&] { return !tray->menu.isEmpty(); });
    }
    // The condition is never true, so this runs the event loop for the full 50 ms. It gives an
    // unwanted reaction time to show before a test claims that nothing happened.
    void settle()
    {
        test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    }

    test::FakePlatform platform;
    std::shared_ptr<test::FakeTray> tray = std::make_shared<test::FakeTray>();
    app::Navigator root{nullptr, &app::rootNavigatorKey(), {}};
    test::FakeSessionNeighbours tunnel;
    test::FakeAssets assets;
    // Declared after the tunnel and the assets it is handed: members are destroyed in reverse
    // order, so the controller goes first.
    std::unique_ptr<app::TrayController> controller;
    QStringList events;
};

// The window's icon is the app's own picture, drawn at whatever size the desktop asks for it.
TEST_F(TrayControllerTest, TheWindowShowsTheProductIconAtEverySizeAsked)
{
    // The app's own resolver, which finds the picture of the icon's asset path.
    QGuiApplication::setWindowIcon(QIcon());
    app::TrayController withPictures;
    withPictures.setUpTray(app::appRootView(), tunnel, app::skinAssets());
    ASSERT_TRUE(test::spinUntil([] { return !QGuiApplication::windowIcon().isNull(); }));
    for (const int side : {16, 48, 256}) {
        const QImage image = QGuiApplication::windowIcon().pixmap(QSize(side, side), 1.0).toImage();
        EXPECT_EQ(image.size(), QSize(side, side)) << side;
        // A fully transparent pixmap would pass the size check too; an opaque or partly opaque
        // centre shows that something was painted.
        EXPECT_GT(qAlpha(image.pixel(side / 2, side / 2)), 0) << side << ": the picture is drawn";
    }
}

TEST_F(TrayControllerTest, StartsWithTheMenuOfCreationAndListens)
{
    // The menu of creation has no status line yet; the first refresh puts it on top, as the next
    // test shows.
    EXPECT_EQ(tray->labels(), (QStringList{"Show", "Hide", "---", "Quit"}));
    EXPECT_TRUE(tray->hasListener());
    EXPECT_TRUE(test::spinUntil([&] { return !tray->icon.isEmpty(); }));
    EXPECT_FALSE(tray->icon.contains("_check")) << "the tunnel is down";
}

TEST_F(TrayControllerTest, TheHideItemIsThereOnlyWhileTheWindowIsVisible)
{
    // Visibility is set before the refresh because the refresh decides from it whether there is a
    // Hide item.
    platform.window->visible = false;
    test::runTask(controller->refreshTrayMenu());
    EXPECT_EQ(tray->labels(), (QStringList{"Disconnected", "---", "Show", "---", "Quit"}));
    EXPECT_TRUE(tray->menu.first().disabled) << "the status line is not a command";

    // A left press on the icon shows the window, and the menu gains its hide item.
    tray->listener({platform::TrayEventKind::LeftPress, 0});
    ASSERT_TRUE(test::spinUntil([&] { return tray->labels().contains("Hide"); }));
    EXPECT_TRUE(platform.window->visible);
    EXPECT_EQ(tray->labels(), (QStringList{"Disconnected", "---", "Show", "Hide", "---", "Quit"}));

    // The id is looked up by label at this moment, after the wait above has made sure that the
    // item exists.
    tray->listener({platform::TrayEventKind::MenuItemClick, tray->idOf("Hide")});
    ASSERT_TRUE(test::spinUntil([&] { return !tray->labels().contains("Hide"); }));
    EXPECT_FALSE(platform.window->visible);
}

// The window manager's close button hides the window without the tray's Hide, and a later launch shows it
// without the tray's Show: the menu follows the window either way.
TEST_F(TrayControllerTest, TheMenuFollowsTheWindowHiddenOrShownElsewhere)
{
    QWidget window(nullptr, Qt::Window);
    window.show();
    platform.window->visible = true;
    test::runTask(controller->refreshTrayMenu());
    ASSERT_TRUE(tray->labels().contains("Hide"));

    // The fake window's flag changes before the real widget closes, so a refresh set off by the
    // close already reads the new state. The same order is kept for showing.
    platform.window->visible = false;
    window.close();
    EXPECT_TRUE(test::spinUntil([&] { return !tray->labels().contains("Hide"); })) << "closed by the window manager";

    platform.window->visible = true;
    window.show();
    EXPECT_TRUE(test::spinUntil([&] { return tray->labels().contains("Hide"); })) << "shown by a later launch";
}

// Disconnected, the tray shows one picture: the one it shows after a disconnect, also before the app's
// pictures are known at the start.
TEST_F(TrayControllerTest, OneDisconnectedIconFromTheStartOn)
{
    // An unreadable file gives empty bytes, and two of those would compare equal, so each result
    // is asserted non-empty before the comparison. Contents are compared because two different
    // paths may hold the same picture.
    const auto bytesOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // No answer function stands for the time before the pictures are known; the real resolver
    // takes its place for the second update.
    assets.answer = nullptr;
    test::runTask(controller->updateTrayIcon());
    const QByteArray atStart = bytesOf(tray->icon);
    ASSERT_FALSE(atStart.isEmpty()) << tray->icon.toStdString();

    assets.answer = [](const QString &path, const app::AssetOptions &options) {
        return app::resolveAssetNow(path, options);
    };
    test::runTask(controller->updateTrayIcon());
    const QByteArray afterDisconnect = bytesOf(tray->icon);
    ASSERT_FALSE(afterDisconnect.isEmpty()) << tray->icon.toStdString();
    EXPECT_EQ(atStart, afterDisconnect);
    EXPECT_NE(atStart, bytesOf(":/assets/images/icon.png")) << "not the product's generic icon";
}

TEST_F(TrayControllerTest, TooltipNamesTheAppAndARightPressOpensTheMenu)
{
    test::runTask(controller->refreshTrayMenu());
    EXPECT_TRUE(tray->toolTip.contains(app::localeModelOf().appDisplayName())) << tray->toolTip.toStdString();
    EXPECT_TRUE(tray->toolTip.contains(app::translate("tray_status_disconnected"))) << "the status line is in it";
    // Braces left in the text would mean a placeholder that was never filled in.
    EXPECT_FALSE(tray->toolTip.contains("{{")) << tray->toolTip.toStdString();
    tray->listener({platform::TrayEventKind::RightPress, 0});
    tray->listener({platform::TrayEventKind::RightRelease, 0});
    EXPECT_TRUE(test::spinUntil([&] { return tray->popUps == 1; }));
    tray->listener({platform::TrayEventKind::MenuItemClick, 99999});
    // Without this pause the empty list would prove little, as a reaction could still be on its
    // way.
    settle();
    EXPECT_TRUE(events.isEmpty()) << "an unknown id does nothing";
}

TEST_F(TrayControllerTest, QuitSwitchesTheTunnelOffBeforeTheAppEnds)
{
    test::runTask(controller->refreshTrayMenu());
    tray->listener({platform::TrayEventKind::MenuItemClick, tray->idOf("Quit")});
    ASSERT_TRUE(test::spinUntil([&] { return events.contains("end"); }));
    // Comparing the whole list checks the order and also that neither step ran twice.
    EXPECT_EQ(events, (QStringList{"turnOff", "end"}));
    EXPECT_FALSE(platform.window->visible);
}

// Without a tray the window's Quit keys end the app the same way.
TEST_F(TrayControllerTest, TheDesktopsQuitKeysEndTheAppAsTheTraysQuitDoes)
{
    QWidget window;
    window.show();
    // This plain widget is never handed to the controller, so the shortcut has to be noticed
    // without any wiring to the window.
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return events.contains("end"); }));
    EXPECT_EQ(events, (QStringList{"turnOff", "end"}));
}

// The tray reads the app's own pictures from its resources, not from a path relative to wherever the
// program was started.
TEST(TrayIconFile, TheAppsPicturesAreItsResources)
{
    for (const char *asset : {"assets/images/alias/mirrow/app_icon.png", "assets/images/alias/mirrow/app_icon_check.png",
                              "assets/images/alias/vesk/app_icon.png"}) {
        const QString file = app::trayIconFile(QString::fromLatin1(asset));
        EXPECT_TRUE(file.startsWith(":/")) << asset;
        EXPECT_TRUE(QFile::exists(file)) << asset;
    }
    // An absolute path is handed back unchanged; only the app's relative asset paths are mapped
    // into the resources.
    EXPECT_EQ(app::trayIconFile("/usr/share/icons/x.png"), "/usr/share/icons/x.png");
}

// The throwing hook replaces the recorder from SetUp, and the quit then takes the process exit and
// not the end-app callback. That is why the event list stays empty while the exit count is 1.
TEST_F(TrayControllerTest, AFailedSwitchOffStillEndsTheProcess)
{
    int exits = 0;
    app::AppEngine::setProcessExit([&] { ++exits; });
    tunnel.onSwitchOff = [] { throw std::runtime_error("host gone"); };
    test::runTask(controller->quitFromTray());
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(events.isEmpty());
    // The exit hook is static and the one above refers to a local counter, so it must be replaced
    // before this test returns.
    app::AppEngine::setProcessExit([] { std::exit(0); });
}

TEST_F(TrayControllerTest, ALanguageSwitchRelabelsEveryItemAndTheTitle)
{
    test::runTask(app::LocaleModel::instance().loadBuiltInTranslations("zh_hans"));
    app::LocaleModel::instance().applyLanguage("zh_hans");
    test::runTask(controller->refreshTrayMenu());
    controller->setWindowTitle("zh_hans");
    EXPECT_EQ(tray->labels(), (QStringList{"未连接", "---", "显示", "隐藏", "---", "退出"}));
    EXPECT_EQ(platform.window->title, app::LocaleModel::instance().appDisplayName());
    // The language lives in a singleton that outlasts the fixture, so it is put back for the tests
    // that follow.
    app::LocaleModel::instance().applyLanguage("en");
}

}  // namespace
