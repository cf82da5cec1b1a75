// The widgets that size themselves to their text, under a font set of the test's own (a fontconfig file that
// names one text font's folder, tests/font_sets/tests.cmake): the skin's own family and the plain fallback.
// Whatever the font's line spacing, the last line is whole and nothing scrolls before the text asks for it.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "poster_actions/poster_actions_fixture.h"
#include "ui/messages/elided_text.h"
#include "ui/posters/poster_text_editor.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/async_button.h"

namespace mirrow::test {
namespace {

// The family the run's font set holds, named by the test's registration.
QString expectedFamily() { return qEnvironmentVariable("MIRROW_FONT_SET_FAMILY"); }

// The set's name for screenshots: the family without spaces.
QString setName() { return expectedFamily().remove(QLatin1Char(' ')).toLower(); }

// The height painted text needs for these lines in this font, as Qt's own text drawing lays them out.
int paintedHeight(const QFont &font, const QStringList &lines, int width)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 100000), Qt::AlignLeft | Qt::AlignTop, lines.join('\n')).height();
}

class FontSetTest : public PosterActionsTest {
protected:
    void SetUp() override
    {
        PosterActionsTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(expectedFamily().isEmpty()) << "run through CTest, which names the font set";
        ASSERT_TRUE(QFontDatabase::families().contains(expectedFamily()))
            << expectedFamily().toStdString() << " is missing: scripts/install-deps.sh installs the skins' fonts";
    }

    // The skin's text font resolves to the set's family: the test measures what it means to.
    void expectTheSetsFamily(const QFont &font) { EXPECT_EQ(QFontInfo(font).family(), expectedFamily()); }
};

// The poster's message field grows a line at a time up to five whole lines, and only a sixth scrolls.
TEST_F(FontSetTest, ThePosterMessageShowsFiveWholeLinesBeforeItScrolls)
{
    for (const char *skin : {"mirrow", "vesk"}) {
        SCOPED_TRACE(skin);
        useSkin(skin);
        openWindow();
        auto *editor = new app::PosterTextEditor(sender, message, [] {}, [] {}, {}, false, QStringLiteral("share"));
        column->addWidget(editor);
        show();
        editor->setExpanded(true);
        expectTheSetsFamily(message->font());

        QStringList lines;
        for (int line = 1; line <= 5; ++line) {
            lines.append(QStringLiteral("Line %1 of the message").arg(line));
            message->setPlainText(lines.join('\n'));
            QApplication::processEvents();
            SCOPED_TRACE(line);
            EXPECT_EQ(message->verticalScrollBar()->maximum(), 0);
            // The last line lies whole inside the field's view.
            QTextCursor end(message->document());
            end.movePosition(QTextCursor::End);
            EXPECT_LE(message->cursorRect(end).bottom(), message->viewport()->height());
            // And the card gives the field all of its height: nothing of it is hidden below the buttons.
            EXPECT_TRUE(spinUntil([&] { return message->visibleRegion().boundingRect().size() == message->size(); }))
                << message->visibleRegion().boundingRect().height() << " of " << message->height() << " px show";
            EXPECT_LT(message->mapTo(editor, QPoint(0, message->height())).y(), editor->resetButton()->mapTo(editor, QPoint(0, 0)).y());
        }
        test::saveScreenshot(window.get(), QStringLiteral("font_set_%1_poster_message_%2").arg(setName(), skin));
        lines.append(QStringLiteral("A sixth line"));
        message->setPlainText(lines.join('\n'));
        QApplication::processEvents();
        EXPECT_GT(message->verticalScrollBar()->maximum(), 0);
        window.reset();
    }
}

// A wrapped text of a few lines asks for the height its lines are painted in, so the last one is whole.
TEST_F(FontSetTest, AWrappedTextAsksForTheHeightItsLinesArePaintedIn)
{
    useSkin("mirrow");
    const QString text = QStringLiteral("Your plan renews tomorrow: keep the app open to connect without a pause, "
                                        "or change the plan on the account page before the day ends.");
    struct Case {
        int pixelSize;
        int maxLines;
        int width;
    };
    const Case cases[] = {{15, 3, 180}, {14, 2, 240}, {18, 4, 150}, {13, 1, 300}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pixelSize);
        app::ElidedText label(text, c.maxLines);
        label.setFont(app::textFont(c.pixelSize));
        expectTheSetsFamily(label.font());
        label.resize(c.width, label.heightForWidth(c.width));
        const QStringList lines = label.visibleLines();
        ASSERT_EQ(lines.size(), c.maxLines);
        EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
        EXPECT_GE(label.heightForWidth(c.width), paintedHeight(label.font(), lines, c.width));
    }
}

// A long label on the busy button keeps to the lines that fit inside the button whole (two at most), the
// last cut with an ellipsis; a short one stays whole on one line.
TEST_F(FontSetTest, TheBusyButtonsLabelShowsOnlyWholeLines)
{
    useSkin("mirrow");
    openWindow();
    app::ProgressController progress(1000);
    struct Case {
        const char *label;
        int mostLines;
        bool cut;
    };
    const Case cases[] = {{"Sign in", 1, false},
                          {"Connect to the fastest region now and keep the connection on while the app is closed", 2, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto *button = new app::AsyncButton(QString::fromUtf8(c.label), &progress);
        button->setFixedWidth(220);
        column->addWidget(button);
        column->activate();
        button->resize(220, button->height());
        expectTheSetsFamily(button->labelFont());
        const QStringList lines = button->labelLines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_LE(lines.size(), c.mostLines);
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.cut);
        const QRectF box = button->labelBox();
        EXPECT_LE(paintedHeight(button->labelFont(), lines, int(box.width())), box.height());
        for (const QString &line : lines)
            EXPECT_LE(QFontMetricsF(button->labelFont()).horizontalAdvance(line), box.width()) << line.toStdString();
    }
    show();
    test::saveScreenshot(window.get(), QStringLiteral("font_set_%1_busy_button").arg(setName()));
}

}  // namespace
}  // namespace mirrow::test
