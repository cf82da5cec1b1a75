/*
 * Runs every widget test here once for each entry of kSkinCases, so that sizes and behaviour are
 * checked under each look. The fixture installs the entry's skin as the current one before the
 * body creates a widget and drops it afterwards. Tests that depend on layout or visibility show
 * their window and let the event loop run before they measure. Expectations that differ between
 * looks branch on alias(), and the others have to hold in both.
 */
#include "kit_fixture.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>

#include "ui/shell/skin/icon_font.h"
#include "ui/shell/widgets/async_button.h"
#include "ui/shell/widgets/badges.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/menu_rows.h"
#include "ui/shell/widgets/progress_spinner.h"
#include "ui/shell/widgets/scroll_hint_view.h"
#include "ui/shell/widgets/small_views.h"

namespace mirrow::test {
namespace {

class WidgetsTest : public ::testing::TestWithParam<SkinCase> {
protected:
    // The skin has to be current before the test body starts, since widgets and expectations alike
    // refer to Skin::current().
    void SetUp() override { app::setCurrentSkin(app::createSkin(QString::fromLatin1(GetParam().appId))); }
    // The locals of the test body are already destroyed when this runs, so the widgets they own
    // are gone before their skin is.
    void TearDown() override { app::setCurrentSkin(nullptr); }
    // Wrapped in QLatin1String so that the characters are compared; two plain C strings would
    // compare their addresses.
    bool alias() const { return QLatin1String(GetParam().appId) == QLatin1String("vesk"); }
};

TEST_P(WidgetsTest, AsyncButtonShrinksToASpinnerWithProgress)
{
    struct Case {
        qreal progress;
        qreal width;
        bool label;
    };
    // The width falls in a straight line from 400 to 50 while progress goes from 0 to 0.15, then
    // stays at 50. At 0.1 that is 400 - 350 * 0.1 / 0.15 = 166.67, and at 0.14 it is 73.33,
    // already too narrow for the label.
    const Case cases[] = {
        {0.0, 400, true}, {0.1, 166.67, true}, {0.14, 73.33, false}, {0.15, 50, false}, {0.6, 50, false}, {1.0, 50, false},
    };
    QWidget window;
    window.resize(420, 120);
    auto *layout = new QVBoxLayout(&window);
    app::ProgressController progress;
    auto *button = new app::AsyncButton(QStringLiteral("Sign in"), &progress);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    // A child of a hidden window reports isVisible() as false, so without this the spinner check
    // could not succeed.
    window.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.progress);
        progress.setProgress(c.progress);
        // Lets the layout react to the new width before the geometry is read.
        QApplication::processEvents();
        EXPECT_NEAR(button->currentWidth(), c.width, 0.01);
        EXPECT_EQ(button->showsLabel(), c.label);
        EXPECT_EQ(button->spinner()->isVisible(), !c.label);
        EXPECT_EQ(button->height(), 50);
    }
    // Exactly 75 px is already the spinner.
    EXPECT_NEAR(app::AsyncButton::widthFor(0.15 * 325.0 / 350.0), 75.0, 1e-9);
    // 325 of the 350 px are gone at this progress, which leaves 75. The limit itself does not fit
    // the label, while 75.5 does.
    EXPECT_FALSE(app::AsyncButton::labelFits(app::AsyncButton::widthFor(0.15 * 325.0 / 350.0)));
    EXPECT_TRUE(app::AsyncButton::labelFits(75.5));

    // Progress is still 1.0 from the last row, so the button is in its spinner shape here. It
    // still takes a press from the keyboard and keeps its accessible name although the label is
    // hidden.
    int presses = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++presses; });
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Sign in"));
}

TEST_P(WidgetsTest, AsyncButtonFollowsTheRunningController)
{
    QWidget window;
    app::ProgressController progress(300);
    auto *button = new app::AsyncButton(QStringLiteral("Go"), &progress, &window);
    window.show();
    progress.forward();
    // The width is already 50 at a progress of 0.15, so the wait can end long before the run does,
    // and reverse() then turns round a controller that is still moving.
    EXPECT_TRUE(spinUntil([&] { return button->currentWidth() == 50; }));
    progress.reverse();
    EXPECT_TRUE(spinUntil([&] { return button->currentWidth() == 400 && button->showsLabel(); }));
}

TEST_P(WidgetsTest, ScrollHintsShowOnlyWhereContentIsHidden)
{
    auto *tall = new QWidget;
    // 2000 px of content in a view 400 px high guarantees something to scroll.
    tall->setMinimumHeight(2000);
    app::ScrollHintView view(tall);
    view.resize(300, 400);
    view.show();
    // The scroll range is known only after the layout has run; before that the view could not tell
    // its start from its end.
    QApplication::processEvents();
    auto *up = view.findChild<app::IconView *>(QStringLiteral("scrollHintUp"));
    auto *down = view.findChild<app::IconView *>(QStringLiteral("scrollHintDown"));
    EXPECT_TRUE(view.atStart());
    EXPECT_FALSE(view.atEnd());
    EXPECT_FALSE(up->isVisible());
    EXPECT_TRUE(down->isVisible());
    EXPECT_EQ(down->icon(), app::icons::kScrollDown);
    EXPECT_EQ(down->colour(), app::Skin::current().accent());
    // Mouse events pass through the arrow to whatever lies beneath it, so a hint does not block
    // the content.
    EXPECT_TRUE(down->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Halfway down there is hidden content on both sides. No events are processed after setValue,
    // so the arrows have to follow the scroll bar directly.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    EXPECT_TRUE(up->isVisible());
    EXPECT_TRUE(down->isVisible());
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    EXPECT_TRUE(up->isVisible());
    EXPECT_FALSE(down->isVisible());

    // Content that fits is at its start and its end at once, which hides both arrows.
    auto *shortContent = app::plainLabel(QStringLiteral("Short"));
    app::ScrollHintView fits(shortContent);
    fits.resize(300, 400);
    fits.show();
    QApplication::processEvents();
    EXPECT_TRUE(fits.atStart());
    EXPECT_TRUE(fits.atEnd());
    EXPECT_FALSE(fits.findChild<app::IconView *>(QStringLiteral("scrollHintUp"))->isVisible());
    EXPECT_FALSE(fits.findChild<app::IconView *>(QStringLiteral("scrollHintDown"))->isVisible());
}

TEST_P(WidgetsTest, MenuRowColoursAndTaps)
{
    int taps = 0;
    app::MenuRowConfig config;
    config.title = QStringLiteral("Devices");
    config.value = QStringLiteral("3");
    config.icon = app::icons::kPublic;
    // Both rows below get this same callback and counter, so a tap taken by the disabled row would
    // raise the count to 2.
    config.onTap = [&] { ++taps; };
    app::MenuRow row(config);
    EXPECT_EQ(row.titleColour().rgba(), alias() ? 0xFF000000 : 0xFFFFFFFF);
    // The secondary colour is the title colour at alpha 0x8A, 138 of 255 or about 54 % opaque.
    EXPECT_EQ(row.secondaryColour().rgba(), alias() ? 0x8A000000 : 0x8AFFFFFF);
    EXPECT_EQ(row.findChild<app::IconView *>(QStringLiteral("menuRowTrailing"))->icon(), app::icons::kChevronRight);
    EXPECT_EQ(row.findChild<QLabel *>(QStringLiteral("menuRowValue"))->text(), QStringLiteral("3"));
    row.resize(300, 48);
    // Without a position the click goes to the centre of the row, which is why the row is given a
    // size first.
    QTest::mouseClick(&row, Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    config.enabled = false;
    config.colour = QColor(Qt::red);
    app::MenuRow disabled(config);
    // A colour set in the config wins over the skin's and is not dimmed when the row is disabled.
    EXPECT_EQ(disabled.titleColour(), QColor(Qt::red));
    disabled.resize(300, 48);
    QTest::mouseClick(&disabled, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST_P(WidgetsTest, BookmarkTilePicture)
{
    // A real picture, written as PNG in memory and passed on as base64 text, the form in which the
    // tile takes its logo.
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    struct Case {
        const char *name;
        QString logo;
        bool loading;
        const char *kind;
    };
    // A logo that cannot be decoded ends up with the same icon as a missing one. The loading row
    // has a valid logo, which shows that the spinner takes precedence over it.
    const Case cases[] = {
        {"logo", QString::fromLatin1(png.toBase64()), false, "logo"},
        {"no logo", QString(), false, "icon"},
        {"logo that does not decode", QStringLiteral("bm90IGFuIGltYWdl"), false, "icon"},
        {"loading", QString::fromLatin1(png.toBase64()), true, "spinner"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app::BookmarkTileConfig config;
        config.label = QStringLiteral("Site");
        config.logo = c.logo;
        config.loading = c.loading;
        app::BookmarkTile tile(config);
        EXPECT_EQ(tile.pictureKind(), QLatin1String(c.kind));
        // The height is the same for each kind of picture, so a tile does not change size when
        // loading ends.
        EXPECT_EQ(tile.height(), 60);
    }
}

TEST_P(WidgetsTest, TextFieldsAndBadges)
{
    QWidget root;
    app::applyTheme(&root);
    auto *plain = new QLineEdit;
    // Returns a column that holds the field together with its error label. The column has no
    // parent yet, so the test hands it to root, which then deletes it.
    QWidget *column = app::textFieldDecoration(app::Skin::current(), plain, QStringLiteral("E-mail"),
                                               QStringLiteral("Not an address"));
    column->setParent(&root);
    EXPECT_EQ(plain->placeholderText(), QStringLiteral("E-mail"));
    EXPECT_FALSE(plain->isReadOnly());
    auto *error = column->findChild<QLabel *>(QStringLiteral("fieldError"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("Not an address"));
    // The error colour is looked up in the style sheet because that is where the theme puts it,
    // with a darker red for vesk and a lighter one for the other look.
    EXPECT_TRUE(app::buildThemeData(app::Skin::current())
                    .styleSheet.contains(app::cssColour(QColor::fromRgba(alias() ? 0xFFC62828 : 0xFFEF9A9A))));
    auto *readOnly = new QLineEdit;
    // The flag passed as true is what makes the field read-only, and the empty text stands for no
    // error.
    app::textFieldDecoration(app::Skin::current(), readOnly, QStringLiteral("Code"), {}, true, new QToolButton)->setParent(&root);
    EXPECT_TRUE(readOnly->isReadOnly());
    EXPECT_EQ(readOnly->property(app::kRoleProperty).toString(), QStringLiteral("textField"));

    // Both badges come back as raw pointers without a parent, so the test owns them and frees them
    // here.
    std::unique_ptr<app::IconView> freeBadge(app::freeBadgeIcon(app::Skin::current()));
    std::unique_ptr<app::IconView> vip(app::vipBadgeIcon());
    EXPECT_EQ(freeBadge->colour(), app::Skin::current().accent());
    EXPECT_EQ(freeBadge->pixelSize(), 28);
    // Unlike the free badge, which takes the skin's accent, this colour is the same under both
    // looks.
    EXPECT_EQ(vip->colour().rgba(), 0xFFF6814C);
    EXPECT_EQ(vip->pixelSize(), 20);
}

TEST_P(WidgetsTest, EveryIconHasAGlyphInAnInstalledFont)
{
    using namespace app::icons;
    // The list is written by hand, so a new icon is covered only once it is added here.
    for (char32_t icon : {kInfo, kClose, kDialogClose, kErrorOutline, kHostWarning, kHostTest, kScrollUp, kScrollDown,
                          kFreeBadge, kRegularBadge, kVipBadge, kChevronRight, kPublic, kBack}) {
        // Gives the font and the code to use within that font. A fontCode of 0 marks an icon
        // without a mapping.
        const app::IconGlyph glyph = app::iconGlyph(icon);
        ASSERT_NE(glyph.fontCode, 0u) << std::hex << unsigned(icon);
        // Has to hold before the metrics are read: Qt silently substitutes another family for a
        // missing one, and the glyph check would then ask the wrong font.
        ASSERT_TRUE(app::iconFontAvailable(glyph.font));
        const QFontMetrics metrics(app::iconFont(glyph.font, 24));
        EXPECT_TRUE(metrics.inFontUcs4(glyph.fontCode)) << std::hex << unsigned(icon);
    }
}

INSTANTIATE_TEST_SUITE_P(Skins, WidgetsTest, ::testing::ValuesIn(kSkinCases), skinCaseName);

}  // namespace
}  // namespace mirrow::test
