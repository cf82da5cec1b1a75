// The program's window comes up with the app's first content, not empty before it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcessEnvironment>
#include <QWidget>

#include "engine_view.h"
#include "main_window.h"
#include "support/run_task.h"

using namespace mirrow;
using test::spinUntil;

namespace {

TEST(MainWindowTest, IsShownWhenTheAppPutsItsRootViewIn)
{
    host::MainWindow window;
    auto *view = new engine::EngineView(&window);
    window.setCentralWidget(view);
    window.engine().view = view;

    window.showWithContent();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible()) << "an empty window would be drawn once for nothing";

    view->setRootWidget(new QWidget);
    EXPECT_TRUE(window.isVisible());

    // A root that comes later again (the app's error screen) does not show a window the user has hidden.
    window.hide();
    view->setRootWidget(new QWidget);
    EXPECT_FALSE(window.isVisible());
}

TEST(MainWindowTest, IsShownAtOnceWhenItAlreadyHasItsContentOrWhenNoneComes)
{
    host::MainWindow ready;
    auto *view = new engine::EngineView(&ready);
    ready.setCentralWidget(view);
    ready.engine().view = view;
    view->setRootWidget(new QWidget);
    ready.showWithContent();
    EXPECT_TRUE(ready.isVisible());

    // A start that never puts a view in still shows its window, so the user sees it came up.
    host::MainWindow waiting;
    auto *empty = new engine::EngineView(&waiting);
    waiting.setCentralWidget(empty);
    waiting.engine().view = empty;
    waiting.showWithContent();
    EXPECT_FALSE(waiting.isVisible());
    EXPECT_TRUE(spinUntil([&] { return waiting.isVisible(); }, std::chrono::milliseconds(host::MainWindow::kContentWaitMs * 3)));
}

// The window manager places the window: taking in the engine view keeps the window's size but sets no
// position of its own (one set before the first show put the title bar above the screen's top edge).
TEST(MainWindowTest, KeepsItsSizeAndLeavesItsPlaceToTheWindowManager)
{
    host::MainWindow window;
    const QSize first = window.size();
    QString error;
    window.awakeFromNib({}, &error, QStringLiteral("/nonexistent-app-dir"));
    EXPECT_EQ(window.size(), first);
    EXPECT_FALSE(window.testAttribute(Qt::WA_Moved)) << "a position was set before the first show";
}

}  // namespace

namespace {

// Closing the window: with a tray it hides there and the program runs on; without one the program quits,
// rather than leaving a window nobody can find again and no word on how to quit.
TEST(MainWindowTest, ClosingHidesToTheTrayOrQuitsWithoutOne)
{
    const struct {
        const char *name;
        bool tray;
        int quits;
    } cases[] = {
        {"a tray holds the icon", true, 0},
        {"no tray", false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host::MainWindow window;
        int quits = 0;
        window.setTrayShowsIcon([&c] { return c.tray; });
        window.setQuit([&quits] { ++quits; });
        window.show();
        ASSERT_TRUE(window.isVisible());
        EXPECT_TRUE(window.close());
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(quits, c.quits);
    }
}

}  // namespace
