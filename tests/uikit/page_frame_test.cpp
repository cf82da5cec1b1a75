/*
 * Checks how a page frame builds its app bar and title, when it reports scrolling, and how it
 * treats keyboard focus, with each test run once per skin. The bar's host icons depend on the
 * process-wide HostRegistry, so a test sets the registry first and constructs its PageFrame
 * afterwards. The fixture resets the registry and selects the skin before a test, then clears both
 * after it. The scroll and focus tests also need a shown window with its events processed, because
 * Qt settles layout, scroll ranges and focus only then.
 */
#include "kit_fixture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTabBar>
#include <QToolButton>

#include "api/hosts/host_registry.h"
#include "support/fake_shell.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/page_frame.h"
#include "support/skin_look.h"

namespace mirrow::test {
namespace {

using app::HostRegistry;
using app::PageFrame;
using app::PageFrameConfig;

class PageFrameTest : public ::testing::TestWithParam<SkinCase> {
protected:
    // The registry is a singleton and the skin is global, so values left by an earlier test in the
    // same process would change which icons a frame shows. The skin has to be current before the
    // test body constructs a frame.
    void SetUp() override
    {
        HostRegistry::instance().reset();
        app::setCurrentSkin(app::createSkin(QString::fromLatin1(GetParam().appId)));
    }
    // Runs after the test body's locals are destroyed, so no frame built there is still alive when
    // the skin goes.
    void TearDown() override
    {
        HostRegistry::instance().reset();
        app::setCurrentSkin(nullptr);
    }

    // The visible app-bar icons, in order.
    static QStringList barIcons(PageFrame &frame)
    {
        // Needs a frame that has an app bar: appBar() is null when hideAppBar is set.
        QStringList out;
        QLayout *row = frame.appBar()->layout();
        // Walking the layout gives the order on screen. Spacers have no widget and are passed
        // over. The test is isHidden(), not isVisible(), because the callers never show the frame
        // and isVisible() would be false for every button.
        for (int i = 0; i < row->count(); ++i)
            if (QWidget *w = row->itemAt(i)->widget(); w && qobject_cast<QToolButton *>(w) && !w->isHidden())
                out.append(w->objectName());
        return out;
    }
};

TEST_P(PageFrameTest, HostIconsFollowTheRegistryBeforeThePagesActions)
{
    struct Case {
        const char *name;
        bool confirmed;
        const char *baseUrl;
        bool known;
        QStringList icons;
    };
    const Case cases[] = {
        {"all well", true, "https://api.example", true, {"own"}},
        {"no host confirmed", false, "https://api.example", true, {"host_warning_sign", "own"}},
        {"no base url", false, "", true, {"own"}},
        {"unknown host", true, "https://api.example", false, {"test_hub_sign", "own"}},
        {"both", false, "https://api.example", false, {"host_warning_sign", "test_hub_sign", "own"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The registry is not reset between cases, so each turn sets all three values and inherits
        // nothing from the row before.
        HostRegistry &hosts = HostRegistry::instance();
        hosts.setHostConfirmed(c.confirmed);
        hosts.setBaseUrl(QString::fromLatin1(c.baseUrl));
        hosts.setBaseUrlKnown(c.known);
        // A new button is needed each turn: the bar's layout makes it a child of the frame's
        // widgets, and it is deleted with the frame.
        auto *own = new QToolButton;
        own->setObjectName(QStringLiteral("own"));
        PageFrameConfig config;
        config.body = new QWidget;
        config.actions = {own};
        PageFrame frame(config);
        EXPECT_EQ(barIcons(frame), c.icons);
    }
}

// The icons reach the shell of the view tree the frame is in.
TEST_P(PageFrameTest, HostIconsRunHostReacquisition)
{
    // Declared before the root, so the shell outlives the widget tree that refers to it.
    FakeShell shell;
    FakeShellRoot root(shell);
    HostRegistry::instance().setBaseUrl(QStringLiteral("https://api.example"));
    PageFrameConfig config;
    config.body = new QWidget;
    // The root is the frame's parent: this puts the frame in the shell's tree and leaves its
    // deletion to the root.
    auto *frame = new PageFrame(config, &root);
    frame->findChild<QToolButton *>(QStringLiteral("host_warning_sign"))->click();
    frame->findChild<QToolButton *>(QStringLiteral("test_hub_sign"))->click();
    // The list holds the clicks in order: the warning sign asks with true, the hub sign with
    // false.
    EXPECT_EQ(shell.reacquisitions, (QList<bool>{true, false}));
}

// The start shows its splash before the kit's style sheet is applied: the app bar must not move or change
// its buttons when the sheet arrives.
TEST_P(PageFrameTest, TheAppBarKeepsItsButtonsWhenTheKitStyleSheetArrives)
{
    HostRegistry::instance().setBaseUrl(QStringLiteral("https://api.example"));
    QWidget root;
    root.resize(420, 720);
    app::applyThemeAfterFirstFrame(&root);
    PageFrameConfig config;
    config.body = new QWidget;
    auto *frame = new PageFrame(config, &root);
    frame->resize(root.size());
    root.show();
    // Geometry read before the window is laid out and exposed would not be what the user sees.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    const QStringList names{QStringLiteral("host_warning_sign"), QStringLiteral("test_hub_sign")};
    QList<QRect> before;
    for (const QString &name : names) {
        auto *button = frame->findChild<QToolButton *>(name);
        ASSERT_NE(button, nullptr);
        before.append(button->geometry());
        // The button is 11 px larger than its icon each way, so a 24 px icon would make a 35 px
        // button.
        EXPECT_EQ(button->size(), button->iconSize() + QSize(11, 11)) << name.toStdString();
    }
    saveScreenshot(&root, QStringLiteral("app_bar_before_sheet"), QString::fromLatin1(GetParam().skinName));

    root.setStyleSheet(app::themeStyleSheet(app::Skin::current()));
    // Lets any layout work the sheet caused run first; without it geometry() could still return
    // the old rectangles and the comparison would pass for nothing.
    QApplication::processEvents();
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(frame->findChild<QToolButton *>(names[i])->geometry(), before[i]) << names[i].toStdString();
    saveScreenshot(&root, QStringLiteral("app_bar_with_sheet"), QString::fromLatin1(GetParam().skinName));
}

TEST_P(PageFrameTest, TitleFallsBackToTheInstallSourceIcon)
{
    {
        PageFrameConfig config;
        config.body = new QWidget;
        config.titleText = QStringLiteral("Account");
        PageFrame frame(config);
        auto *title = frame.findChild<QLabel *>(QStringLiteral("appBarTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("Account"));
        EXPECT_EQ(title->font().pixelSize(), 20);
    }
    {
        PageFrameConfig config;
        config.body = new QWidget;
        PageFrame frame(config);
        auto *icon = frame.findChild<QLabel *>(QStringLiteral("sourceIcon"));
        ASSERT_NE(icon, nullptr);
        // The expected path does not depend on GetParam(): both skins show the same icon.
        EXPECT_EQ(icon->property("assetPath").toString(), QStringLiteral("assets/images/alias/mirrow/icon.png"));
        EXPECT_FALSE(icon->pixmap().isNull());
        EXPECT_EQ(icon->height(), 33);
    }
    {
        // An empty title view is no title: no icon either.
        PageFrameConfig config;
        config.body = new QWidget;
        config.titleView = new QWidget;
        PageFrame frame(config);
        EXPECT_EQ(frame.findChild<QLabel *>(QStringLiteral("sourceIcon")), nullptr);
    }
    {
        PageFrameConfig config;
        config.body = new QWidget;
        config.hideAppBar = true;
        // With a base URL set after the reset, a frame with a bar has this sign, as the tests
        // above rely on, so its absence here comes from hideAppBar.
        HostRegistry::instance().setBaseUrl(QStringLiteral("https://api.example"));
        PageFrame frame(config);
        EXPECT_EQ(frame.appBar(), nullptr);
        EXPECT_EQ(frame.findChild<QToolButton *>(QStringLiteral("host_warning_sign")), nullptr);
    }
}

TEST_P(PageFrameTest, LineShowsOnlyWhileTheBodyIsScrolledVertically)
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    auto *list = new QListWidget;
    // Laid out in a row, 40 items overflow sideways, which gives the list a horizontal range to
    // scroll.
    list->setFlow(QListView::LeftToRight);
    for (int i = 0; i < 40; ++i)
        list->addItem(QStringLiteral("Item %1").arg(i));
    list->setFixedHeight(60);
    layout->addWidget(list);
    auto *scroll = new QScrollArea;
    auto *tall = new QWidget;
    tall->setMinimumHeight(3000);
    scroll->setWidget(tall);
    layout->addWidget(scroll);
    PageFrameConfig config;
    config.body = body;
    PageFrame frame(config);
    frame.resize(420, 720);
    frame.show();
    // Scroll ranges are computed during layout; before that, setValue(200) would be clamped to 0.
    QApplication::processEvents();
    EXPECT_FALSE(frame.scrolled());
    list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
    EXPECT_FALSE(frame.scrolled());
    scroll->verticalScrollBar()->setValue(200);
    EXPECT_TRUE(frame.scrolled());
    // The list is still at its far right here, so the line goes away by the vertical position
    // alone.
    scroll->verticalScrollBar()->setValue(0);
    EXPECT_FALSE(frame.scrolled());
}

TEST_P(PageFrameTest, TapOnTheBodyEndsTextEditing)
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    auto *field = new QLineEdit;
    layout->addWidget(field);
    layout->addStretch();
    PageFrameConfig config;
    config.body = body;
    PageFrame frame(config);
    frame.resize(420, 720);
    frame.show();
    // A widget has focus only in the active window, so the assertion below depends on this. That
    // assertion in turn keeps the final check from passing on a field that never had focus.
    QApplication::setActiveWindow(&frame);
    field->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(field->hasFocus());
    QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(200, 600));
    EXPECT_FALSE(field->hasFocus());
}

// A user who typed on one page and then opens another by pointer sees no focus frame on the new page's
// first control until the keyboard moves the focus again.
TEST_P(PageFrameTest, APageOpensWithoutAFocusFrameUntilTheKeyboardMovesTheFocus)
{
    // Both pages share one window because Qt remembers per window that the keyboard last moved the
    // focus; that memory is what could put a frame on the second page.
    QWidget window;
    window.resize(420, 720);
    auto *stack = new QStackedLayout(&window);

    auto *firstBody = new QWidget;
    auto *firstLayout = new QVBoxLayout(firstBody);
    auto *typed = new QLineEdit;
    auto *next = new QLineEdit;
    firstLayout->addWidget(typed);
    firstLayout->addWidget(next);
    PageFrameConfig first;
    first.body = firstBody;
    stack->addWidget(new PageFrame(first));

    window.show();
    QApplication::setActiveWindow(&window);
    typed->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(typed, QStringLiteral("bob"));
    QTest::keyClick(typed, Qt::Key_Tab);
    ASSERT_TRUE(next->hasFocus());
    ASSERT_TRUE(showsFocusFrame(next)) << "the keyboard moved the focus: its frame shows";

    auto *secondBody = new QWidget;
    auto *secondLayout = new QVBoxLayout(secondBody);
    auto *tabs = new QTabBar;
    tabs->setObjectName(QStringLiteral("sitesTabs"));
    tabs->addTab(QStringLiteral("Top sites"));
    tabs->addTab(QStringLiteral("News"));
    // Both controls accept focus by Tab, so the last key press has somewhere to go besides the
    // tabs.
    tabs->setFocusPolicy(Qt::StrongFocus);
    auto *button = new QToolButton;
    button->setText(QStringLiteral("Open"));
    button->setFocusPolicy(Qt::StrongFocus);
    secondLayout->addWidget(tabs);
    secondLayout->addWidget(button);
    secondLayout->addStretch();
    PageFrameConfig second;
    second.body = secondBody;
    second.titleText = QStringLiteral("Top sites");
    auto *secondPage = new PageFrame(second);
    stack->addWidget(secondPage);
    // Opened by a tap: the page in front takes the focus that the one leaving held.
    stack->setCurrentWidget(secondPage);
    // The reason is neither keyboard nor mouse, as when code moves the focus, so it gives no cause
    // for a frame.
    tabs->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(tabs->hasFocus());
    EXPECT_FALSE(showsFocusFrame(tabs)) << "no frame on the first control of a page just opened";
    saveScreenshot(&window, QStringLiteral("page-opened-without-focus-frame"), QString::fromLatin1(GetParam().skinName));

    QTest::keyClick(tabs, Qt::Key_Tab);
    // Where Tab lands is left open, since the app bar may hold buttons too; it only has to leave
    // the tabs.
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_NE(focused, tabs);
    EXPECT_TRUE(showsFocusFrame(focused)) << "the keyboard's next move shows the frame again";
}

// skinCaseName ends each test's name with the skin, "alias" or "product", so a failure tells which
// skin it was.
INSTANTIATE_TEST_SUITE_P(Skins, PageFrameTest, ::testing::ValuesIn(kSkinCases), skinCaseName);

}  // namespace
}  // namespace mirrow::test
