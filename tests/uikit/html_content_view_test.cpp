// The app's one HTML view: a fragment's pictures, style sheets and backgrounds never read a local file or
// anything but the program's own resources, a link tap goes only to the launcher of outside links, and the
// view is as tall as its text at the width it is given.
#include "kit_fixture.h"

#include <cmath>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "platform/platform_registry.h"
#include "routing/routing_fakes.h"
#include "support/fake_platform.h"
#include "support/fifo_trap.h"
#include "support/html_notice.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/widgets/html_content_view.h"
#include "ui/shell/widgets/scroll_hint_view.h"

namespace mirrow::test {
namespace {

using app::HtmlContentView;

// A picture every Qt Widgets program carries among its resources.
const QString kQtPicture = QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png");

// A paragraph of `count` bold words: its height follows the count at any width.
QString boldWords(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("<b>word</b> ");
    return QStringLiteral("<p>%1</p>").arg(text);
}

// Shows the view and paints it once: pictures and backgrounds load while the text is laid out and drawn.
void showAndPaint(QWidget *view)
{
    view->resize(320, 200);
    view->show();
    QCoreApplication::processEvents();
    view->grab();
    QCoreApplication::processEvents();
}

TEST(HtmlContentViewTest, NoPartOfAFragmentReadsALocalFile)
{
    FifoTrap trap;
    ASSERT_TRUE(trap.made());
    // %1: the pipe's file: address, %2: its path.
    struct Case {
        const char *name;
        const char *html;
        bool relative = false;  // run from the pipe's folder, so that "trap" names it
        bool textAfter = true;  // Qt's reader ends the text at a style sheet's link
    };
    const Case cases[] = {
        {"a file: picture", "<img src=\"%1\">"},
        {"a picture by its path", "<img src=\"%2\">"},
        {"a picture by its path, sized", "<img src=\"%2\" width=\"20\" height=\"20\">"},
        {"a picture by a relative path", "<img src=\"trap\">", true},
        {"a file: style sheet", "<link rel=\"stylesheet\" type=\"text/css\" href=\"%1\">", false, false},
        {"an imported style sheet", "<style>@import url(\"%1\");</style>"},
        {"a table cell's background", "<table><tr><td background=\"%2\">cell</td></tr></table>"},
        {"a paragraph's background image", "<p style=\"background-image: url(%1)\">para</p>"},
    };
    const QString home = QDir::currentPath();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.relative)
            QDir::setCurrent(trap.folder());
        const QString fragment = QString::fromLatin1(c.html).replace(QStringLiteral("%1"), trap.fileUrl()).replace(QStringLiteral("%2"), trap.path());
        HtmlContentView view(QStringLiteral("before ") + fragment + QStringLiteral(" after"));
        showAndPaint(&view);
        QDir::setCurrent(home);
        EXPECT_TRUE(view.toPlainText().startsWith(QStringLiteral("before"))) << view.toPlainText().toStdString();
        EXPECT_EQ(view.toPlainText().endsWith(QStringLiteral("after")), c.textAfter);
        QTest::qWait(5);
        EXPECT_EQ(trap.opened(), 0) << "the fragment opened a local file";
    }

    // The trap is real: a label that reads markup opens the pipe (and, without the trap, would hang).
    QLabel label(QStringLiteral("<img src=\"%1\">x").arg(trap.path()));
    showAndPaint(&label);
    EXPECT_TRUE(QTest::qWaitFor([&] { return trap.opened() > 0; }, 2000)) << "the trap sees no reader";
}

TEST(HtmlContentViewTest, OnlyTheProgramsOwnResourcesAnswer)
{
    const QImage own(kQtPicture);
    ASSERT_FALSE(own.isNull());
    struct Case {
        QString address;
        bool answered;
    };
    const Case cases[] = {
        {QStringLiteral("qrc") + kQtPicture, true},
        {kQtPicture, true},
        {QStringLiteral("file:///etc/hostname"), false},
        {QStringLiteral("/etc/hostname"), false},
        {QStringLiteral("hostname"), false},
        {QStringLiteral("../../etc/hostname"), false},
        {QStringLiteral("qrc://host") + kQtPicture, false},
        {QStringLiteral("http://127.0.0.1:9/a.png"), false},
        {QStringLiteral("https://127.0.0.1:9/a.png"), false},
        {QStringLiteral("data:image/png;base64,iVBORw0KGgo="), false},
        {QStringLiteral("ftp://127.0.0.1/a.png"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const QUrl url(c.address);
        EXPECT_EQ(HtmlContentView::isOwnResource(url), c.answered);
        const QVariant picture = HtmlContentView::resourceFor(QTextDocument::ImageResource, url);
        ASSERT_TRUE(picture.isValid());
        const QImage image = picture.value<QImage>();
        // A refused picture is a blank one pixel: Qt loads the source as a file when the answer is empty.
        EXPECT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.answered ? own.size() : QSize(1, 1));
        const QVariant sheet = HtmlContentView::resourceFor(QTextDocument::StyleSheetResource, url);
        ASSERT_TRUE(sheet.isValid());
        if (!c.answered) {
            EXPECT_TRUE(sheet.toString().isEmpty());
        }
    }
}

TEST(HtmlContentViewTest, ALinkTapGoesOnlyToTheOutsideLauncherOnce)
{
    FakePlatform platform;
    auto launcher = std::make_shared<FakeUrlLauncher>();
    platform::registry().provide<platform::UrlLauncher>(launcher);
    struct Case {
        const char *href;
        const char *launched;  // none: nothing is launched
    };
    const Case cases[] = {
        {"https://127.0.0.1:9/terms", "https://127.0.0.1:9/terms"},
        {"mailto:help@example.com", "mailto:help@example.com"},
        {"nodes", nullptr},
        {"logout", nullptr},
        {"file:///etc/hostname", nullptr},
        {"javascript:alert(1)", nullptr},
        {"#terms", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.href);
        launcher->launched.clear();
        HtmlContentView view(QStringLiteral("<a href=\"%1\">LINKLINKLINK</a>").arg(QString::fromLatin1(c.href)));
        showAndPaint(&view);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(8, view.fontMetrics().height() / 2));
        QTest::qWait(20);
        if (c.launched) {
            ASSERT_EQ(launcher->launched.size(), 1);
            EXPECT_EQ(launcher->launched.first().toString(), QString::fromLatin1(c.launched));
        } else {
            EXPECT_TRUE(launcher->launched.isEmpty());
        }
        // The view never follows the link itself.
        EXPECT_TRUE(view.source().isEmpty());
        EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("LINKLINKLINK")));
    }
}

TEST(HtmlContentViewTest, IsAsTallAsItsTextAtTheWidthGiven)
{
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("<b>word</b> ");
    KitWindow window(QStringLiteral("mirrow"), [text] {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        auto *view = new HtmlContentView(text);
        view->setObjectName(QStringLiteral("tallView"));
        layout->addWidget(view);
        layout->addStretch(1);
        return page;
    });
    window.settle();
    auto *view = window.find<HtmlContentView>(QStringLiteral("tallView"));
    ASSERT_NE(view, nullptr);
    EXPECT_GT(view->heightForWidth(120), view->heightForWidth(600)) << "narrower, more lines";
    EXPECT_EQ(view->height(), view->heightForWidth(view->width()));
    EXPECT_GT(view->height(), view->fontMetrics().height() * 2);
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0) << "the whole text shows, nothing scrolls inside";
    saveScreenshot(window.host.get(), QStringLiteral("html-content-view"), QStringLiteral("product"));
}

// The heights the view asks of a layout are measured once per width and content: a new fragment, at each of
// a few window widths, must not leave it at the old text's height.
TEST(HtmlContentViewTest, TakesItsTextsHeightInALayoutAfterEachFragment)
{
    for (const int windowWidth : {200, 320, 420}) {
        SCOPED_TRACE(windowWidth);
        KitWindow window(QStringLiteral("mirrow"), [&] {
            auto *page = new QWidget;
            auto *layout = new QVBoxLayout(page);
            auto *view = new HtmlContentView(boldWords(10));
            view->setObjectName(QStringLiteral("layoutView"));
            layout->addWidget(view);
            layout->addStretch(1);
            return page;
        });
        window.host->resize(windowWidth, 720);
        window.settle();
        auto *view = window.find<HtmlContentView>(QStringLiteral("layoutView"));
        ASSERT_NE(view, nullptr);
        for (const int count : {40, 5, 60}) {
            SCOPED_TRACE(count);
            view->setFragment(boldWords(count));
            window.settle();
            EXPECT_EQ(view->document()->textWidth(), view->viewport()->width());
            EXPECT_EQ(view->height(), int(std::ceil(view->document()->size().height())));
            EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
        }
    }
}

// A view not yet shown answers the layouts' heights from its own document: whatever widths it was asked while
// hidden, it shows laid out at the width it shows at, as tall as its text there, after its first show, and
// after being shown again at the size it had (no resize then lays it out anew).
TEST(HtmlContentViewTest, ShowsAtItsOwnWidthAfterHeightsAskedWhileHidden)
{
    struct Case {
        const char *name;
        bool shownBefore;
        bool newFragmentWhileHidden;
    };
    const Case cases[] = {
        {"first show", false, false},
        {"shown again", true, false},
        {"shown again with a new fragment", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *view = new HtmlContentView(boldWords(40));
        layout->addWidget(view);
        layout->addStretch(1);
        page.resize(320, 600);
        if (c.shownBefore) {
            page.show();
            QCoreApplication::processEvents();
            view->hide();
            QCoreApplication::processEvents();
        }
        if (c.newFragmentWhileHidden)
            view->setFragment(boldWords(70));
        // The widths a layout asks before it settles on one: narrower, wider, unwrapped.
        const int narrow = view->heightForWidth(90);
        EXPECT_GT(narrow, view->heightForWidth(700));
        view->sizeHint();
        EXPECT_EQ(view->heightForWidth(90), narrow) << "measured once per width";
        view->show();
        page.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(view->document()->textWidth(), view->viewport()->width());
        EXPECT_EQ(view->height(), int(std::ceil(view->document()->size().height())));
        EXPECT_EQ(view->height(), view->heightForWidth(view->width()));
        EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
    }
}

// Told the tallest its container shows it without scrolling, the view answers its height exactly only up to
// there: a text that just fits is measured whole, one a pixel taller is answered as taller than that and no
// taller than it is, at every width, and a limit raised past what was measured, or a new fragment, measures it
// again.
TEST(HtmlContentViewTest, IsMeasuredExactlyUpToItsLimitAndAsTallerPastIt)
{
    const auto paragraphs = [](int count) {
        return htmlNotice(
            QStringLiteral("<table border=\"1\" width=\"100%\"><tr><td>North</td><td>12 nodes</td></tr></table>"), count);
    };
    constexpr int kWidth = 292;
    // The whole text's height at `width`, as a view told no limit measures it.
    const auto wholeHeight = [&](int count, int width) {
        HtmlContentView view(paragraphs(count));
        view.setPreferredWidth(kWidth);
        return view.heightForWidth(width);
    };
    const auto expectAnswer = [](int answered, int whole, int limit) {
        if (whole <= limit) {
            EXPECT_EQ(answered, whole);
        } else {
            EXPECT_GT(answered, limit);
            EXPECT_LE(answered, whole);
        }
    };
    struct Case {
        const char *name;
        int paragraphs;
        int underWhole;  // the limit, this much under the whole height; none: a short room far under it
    };
    const Case cases[] = {
        {"a text that just fits", 8, 0},
        {"one a pixel taller", 8, 1},
        {"a long text far past a short room", 200, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int whole = wholeHeight(c.paragraphs, kWidth);
        const int limit = c.underWhole >= 0 ? whole - c.underWhole : 400;
        HtmlContentView view(paragraphs(c.paragraphs));
        view.setPreferredWidth(kWidth);
        view.setExactUpTo(limit);
        const int answered = view.heightForWidth(kWidth);
        expectAnswer(answered, whole, limit);
        EXPECT_EQ(view.sizeHint(), QSize(kWidth, answered));
        {
            SCOPED_TRACE("beside a scroll bar");
            expectAnswer(view.heightForWidth(kWidth - 6), wholeHeight(c.paragraphs, kWidth - 6), limit);
        }

        view.setExactUpTo(whole + 10);
        EXPECT_EQ(view.heightForWidth(kWidth), whole) << "a limit raised past it";
        view.setExactUpTo(limit);
        view.setFragment(paragraphs(c.paragraphs + 1));
        const int longer = wholeHeight(c.paragraphs + 1, kWidth);
        EXPECT_GT(view.heightForWidth(kWidth), limit) << "a new, longer fragment";
        EXPECT_LE(view.heightForWidth(kWidth), longer);
        view.setExactUpTo(0);
        EXPECT_EQ(view.heightForWidth(kWidth), longer) << "no limit";
    }
}

// Past its limit, a shown view is first measured only that far; once it has painted it lays the rest out and
// the scroll view holding it, as a dialog's body does, scrolls over the whole text, at each width it shows at.
TEST(HtmlContentViewTest, PastItsLimitTakesItsWholeHeightOnceItHasPainted)
{
    constexpr int kRoom = 600;
    auto *view = new HtmlContentView(htmlNotice(QStringLiteral("<h3>Service notice</h3>"), 200));
    view->setExactUpTo(kRoom);
    app::ScrollHintView body(view);
    // The whole height at `width`, as a view told no limit measures it.
    const auto wholeHeight = [&](int width) {
        HtmlContentView whole(view->fragment());
        return whole.heightForWidth(width);
    };
    for (const int width : {320, 280}) {
        SCOPED_TRACE(width);
        body.resize(width, kRoom);
        body.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&body));
        body.grab();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->height() == wholeHeight(view->width()); }, 2000))
            << view->height() << " against " << wholeHeight(view->width());
        EXPECT_TRUE(body.scrolls());
        EXPECT_EQ(view->height(), int(std::ceil(view->document()->size().height())));
        EXPECT_EQ(body.verticalScrollBar()->maximum(), body.content()->height() - body.viewport()->height());
        EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
    }
}

}  // namespace
}  // namespace mirrow::test
