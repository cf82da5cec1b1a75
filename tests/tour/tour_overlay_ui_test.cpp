// The product tour as a user sees it: the steps' layout from their options, the keys, and the overlay over
// a window in both skins, with what finishing and skipping record.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "core/i18n/locale_model.h"
#include "core/prefs/preferences_store.h"
#include "support/fake_platform.h"
#include "support/fake_tours.h"
#include "support/run_task.h"
#include "support/screenshots.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/tour/product_tour.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;
using app::TourBand;
using app::TourFit;
using app::TourSkipAlign;

// A picture that names itself, as PNG bytes.
QByteArray picture(const QString &name)
{
    // The canvas has the size of the window freshWindow() makes, 420 by 720, and everything
    // outside the card stays transparent, so screenshots can show what lies behind the picture.
    QImage image(420, 720, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setBrush(QColor(0x2e, 0x7d, 0x32));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRect(40, 140, 340, 380), 24, 24);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(34);
    painter.setFont(font);
    painter.drawText(QRect(40, 140, 340, 380), Qt::AlignCenter, name);
    // Painting ends before the image is encoded, so save() reads finished pixels.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(TourStepLayout, OptionsAndTheirDefaults)
{
    // Bands list their sides as top, right, bottom, left: a left of "24" alone gives {0, {}, {},
    // 24}. Empty braces are a side with no value, kept apart from 0. Numbers may come as integers
    // or as strings, and a string that is no number, such as the "x" for left, leaves its side
    // empty.
    const struct {
        const char *name;
        QVariantMap options;
        bool wide;
        TourBand content, skip, controller;
        // Without an explicit align the nearer side decides: right 4 against left 10 gives Right,
        // while a left without a right gives Left.
        TourSkipAlign align;
        // Written as alpha, red, green, blue. The option may be decimal, hexadecimal or negative:
        // -16777216 taken as 32 unsigned bits is 0xFF000000. A word such as "blue" falls back to
        // opaque black.
        QRgb shade;
        // On a wide screen the option does not count: "fill" is asked for there and Contain comes
        // out. Otherwise an unknown name gives Cover.
        TourFit fit;
    } cases[] = {
        {"no options", {}, false, {0, 0, 0, 0}, {0, 0, {}, {}}, {{}, {}, 0, {}}, TourSkipAlign::Right, 0xFF000000, TourFit::Cover},
        {"empty skip band: the default", {{"skipPosition", QVariantMap()}}, false, {0, 0, 0, 0}, {0, 0, {}, {}},
         {{}, {}, 0, {}}, TourSkipAlign::Right, 0xFF000000, TourFit::Cover},
        {"content with only left: at the top", {{"contentPosition", QVariantMap{{"left", "24"}}}}, false,
         {0, {}, {}, 24}, {0, 0, {}, {}}, {{}, {}, 0, {}}, TourSkipAlign::Right, 0xFF000000, TourFit::Cover},
        {"skip at the left", {{"skipPosition", QVariantMap{{"top", 10}, {"left", 5}}}}, false, {0, 0, 0, 0},
         {10, {}, {}, 5}, {{}, {}, 0, {}}, TourSkipAlign::Left, 0xFF000000, TourFit::Cover},
        {"skip right of a larger left", {{"skipPosition", QVariantMap{{"right", 4}, {"left", 10}}}}, false,
         {0, 0, 0, 0}, {0, 4, {}, 10}, {{}, {}, 0, {}}, TourSkipAlign::Right, 0xFF000000, TourFit::Cover},
        {"skip centred", {{"skipPosition", QVariantMap{{"bottom", "80"}, {"align", "center"}}}}, false, {0, 0, 0, 0},
         {{}, {}, 80, {}}, {{}, {}, 0, {}}, TourSkipAlign::Center, 0xFF000000, TourFit::Cover},
        {"row from the top", {{"controllerPosition", QVariantMap{{"top", "300"}, {"left", "x"}}}}, false, {0, 0, 0, 0},
         {0, 0, {}, {}}, {300, {}, {}, {}}, TourSkipAlign::Right, 0xFF000000, TourFit::Cover},
        {"colour 0: transparent", {{"backgroundColor", "0"}}, false, {0, 0, 0, 0}, {0, 0, {}, {}}, {{}, {}, 0, {}},
         TourSkipAlign::Right, 0x00000000, TourFit::Cover},
        {"hexadecimal colour and a fit", {{"backgroundColor", "0xFF10324A"}, {"fit", "fitWidth"}}, false, {0, 0, 0, 0},
         {0, 0, {}, {}}, {{}, {}, 0, {}}, TourSkipAlign::Right, 0xFF10324A, TourFit::FitWidth},
        {"negative colour", {{"backgroundColor", "-16777216"}}, false, {0, 0, 0, 0}, {0, 0, {}, {}}, {{}, {}, 0, {}},
         TourSkipAlign::Right, 0xFF000000, TourFit::Cover},
        {"unknown fit", {{"fit", "stretchy"}, {"backgroundColor", "blue"}}, false, {0, 0, 0, 0}, {0, 0, {}, {}},
         {{}, {}, 0, {}}, TourSkipAlign::Right, 0xFF000000, TourFit::Cover},
        {"wide screen", {{"fit", "fill"}}, true, {0, 0, 0, 0}, {0, 0, {}, {}}, {{}, {}, 0, {}}, TourSkipAlign::Right,
         0xFF000000, TourFit::Contain},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const app::TourStepLayout layout = app::tourStepLayout(c.options, c.wide);
        EXPECT_EQ(layout.content, c.content);
        EXPECT_EQ(layout.skip, c.skip);
        EXPECT_EQ(layout.controller, c.controller);
        EXPECT_EQ(layout.skipAlign, c.align);
        // rgba() keeps the alpha in the comparison; with rgb() the transparent 0x00000000 and the
        // opaque 0xFF000000 would look the same.
        EXPECT_EQ(layout.shade.rgba(), c.shade);
        EXPECT_EQ(layout.fit, c.fit);
    }
}

TEST(TourKeys, TheKeyTable)
{
    using B = app::TourButton;
    using E = app::TourKeyEffect;
    // Each row is one key press on a focused button. Effect and consumed are independent: Left on
    // Next moves the focus to Previous yet leaves the key unconsumed, while Right on Previous
    // moves it back and consumes the key.
    const struct {
        B focused;
        int key;
        // Decides whether Left on Next has somewhere to go: FocusPrevious when the button is
        // shown, None when it is hidden.
        bool previousShown;
        E effect;
        bool consumed;
    } cases[] = {
        {B::Next, Qt::Key_Left, true, E::FocusPrevious, false},
        {B::Next, Qt::Key_Left, false, E::None, false},
        {B::Next, Qt::Key_Up, true, E::FocusSkip, true},
        {B::Next, Qt::Key_Down, false, E::FocusSkip, true},
        {B::Next, Qt::Key_Right, true, E::None, false},
        {B::Previous, Qt::Key_Right, true, E::FocusNext, true},
        {B::Previous, Qt::Key_Down, true, E::FocusSkip, true},
        {B::Skip, Qt::Key_Up, true, E::FocusNext, true},
        {B::Skip, Qt::Key_Left, true, E::None, false},
        {B::Skip, Qt::Key_Escape, true, E::Skip, true},
        {B::Next, Qt::Key_Back, true, E::Skip, true},
        {B::Previous, Qt::Key_Return, true, E::None, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QTest::toString(QKeySequence(c.key).toString()));
        // tourKey() asks this callback which buttons can be reached. Previous is the one that may
        // be hidden; Next and Skip are always reported as shown.
        const auto outcome = app::tourKey(c.focused, c.key, [&](B button) { return button != B::Previous || c.previousShown; });
        EXPECT_EQ(outcome.effect, c.effect);
        EXPECT_EQ(outcome.consumed, c.consumed);
    }
}

// Runs the overlay on a real preferences store over a fake platform. A test sets its tours with
// useTours(), asks for them with ask() and reads the record back with seen().
class TourOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        preferences = std::make_shared<app::PreferencesStore>(platform.preferences);
        // The tours object is shared by the whole process, so whatever an earlier test left in it
        // has to go first.
        app::ProductTours::instance().reset();
        fakeTours.store = preferences;
        // The media name doubles as the caption of the generated picture, so "Step 1" needs no
        // file behind it. The name "broken" stands for a picture that cannot be had.
        fakeTours.picture = [](const QString &url) {
            return url == QLatin1String("broken") ? std::nullopt : std::optional<QByteArray>(picture(url));
        };
        freshWindow();
    }
    // Replaces the window and the page inside it. The window is left hidden, so that a test can
    // apply a theme before showing it.
    void freshWindow()
    {
        window = std::make_unique<QWidget>();
        window->resize(420, 720);
        screen = new QWidget(window.get());
        screen->setGeometry(window->rect());
    }
    void TearDown() override
    {
        // The window takes its child widgets with it while the tours and the skin are still set;
        // those two are process-wide and are cleared afterwards for the next test.
        window.reset();
        app::ProductTours::instance().reset();
        app::setCurrentSkin(nullptr);
    }
    // Replaces the tours of the "home" screen and marks them ready. A test may call it again to go
    // on with another list.
    void useTours(QList<app::TourDefinition> tours)
    {
        app::ProductTours::instance().setTours("en", {{"home", tours}});
        app::ProductTours::instance().markReady();
    }
    // The nid is the name seen() later returns, and each entry in medias makes one step. The
    // screen must match the name ask() uses by default.
    static app::TourDefinition tour(const QString &nid, const QStringList &medias, const QVariantMap &extra = {})
    {
        app::TourDefinition t;
        t.nid = nid;
        t.screens = {"home"};
        t.targets = {"free"};
        t.medias = medias;
        t.extraConfig = extra;
        return t;
    }
    // Starts the request without waiting for it to finish, since a shown tour stays up until the
    // test acts. Returns null when no overlay has appeared after the wait.
    app::TourOverlay *ask(const QString &name = QStringLiteral("home"))
    {
        running.push_back(app::showProductTour(fakeTours.dependencies(), name, screen));
        // The condition never holds, so the event loop runs for the full 50 ms, which lets the
        // request get as far as it can.
        spinUntil([] { return false; }, 50ms);
        return app::shownTourOverlay();
    }
    // Reads the stored record afresh on each call; a screen without a record gives an empty list.
    QStringList seen() { return app::loadSeenTours(fakeTours.dependencies()).value("home"); }
    void shot(const QString &name)
    {
        spinUntil([] { return false; }, 50ms);
        saveScreenshot(window.get(), name);
    }

    // Members are destroyed in reverse order, so the platform outlives the store built on it.
    FakePlatform platform;
    std::shared_ptr<app::PreferencesStore> preferences;
    FakeTours fakeTours;
    std::unique_ptr<QWidget> window;
    // Owned by the window, so it is valid only until the next freshWindow() or TearDown().
    QWidget *screen = nullptr;
    // Keeps the started requests for the length of the test; declared last, they are destroyed
    // before the fakes they were given.
    std::vector<QCoro::Task<>> running;
};

// A tour of one picture: no Previous, Next closes it; finishing marks it seen and it does not show again.
TEST_F(TourOverlayTest, OnePictureClosesWithItsOneStepAndIsNotShownAgain)
{
    window->show();
    useTours({tour("one", {"Only step"})});
    app::TourOverlay *overlay = ask();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(app::ProductTours::instance().tourShowing());
    // Asks whether the button itself is hidden within the overlay, whatever the state of the
    // window around it.
    EXPECT_FALSE(overlay->previousButton()->isVisibleTo(overlay));
    EXPECT_EQ(overlay->nextButton()->text(), app::translate("tours_close"));
    EXPECT_EQ(overlay->geometry(), window->rect()) << "over the whole window";
    overlay->nextButton()->click();
    EXPECT_TRUE(spinUntil([] { return app::shownTourOverlay() == nullptr; }));
    EXPECT_FALSE(app::ProductTours::instance().tourShowing());
    // Waited for separately, as the record need not be written at the moment the overlay goes.
    EXPECT_TRUE(spinUntil([&] { return seen() == QStringList{"one"}; }));
    EXPECT_EQ(ask(), nullptr) << "seen: nothing to show";
}

// Two tours, three steps, in both skins: the first with the default bands, the last with its own; the
// buttons change with the step, and the keys move between them.
TEST_F(TourOverlayTest, StepsInBothSkinsWithDefaultAndCustomBands)
{
    for (const char *appId : {"mirrow", "vesk"}) {
        SCOPED_TRACE(appId);
        app::ProductTours::instance().reset();
        // The first skin's round ends with "a" and "b" recorded as seen; without removing that,
        // the second round would have no tour to show.
        runTask(preferences->removePreference("tours"));
        app::setCurrentSkin(app::createSkin(QString::fromLatin1(appId)));
        freshWindow();
        app::applyTheme(window.get());
        window->show();
        // A widget reports focus only in the active window, and the hasFocus() checks below rely
        // on it.
        window->activateWindow();
        const QVariantMap custom{{"contentPosition", QVariantMap{{"top", 60}, {"left", 20}, {"right", 20}, {"bottom", 150}}},
                                 {"fit", "contain"},
                                 {"backgroundColor", "0xFF10324A"},
                                 {"controllerPosition", QVariantMap{{"bottom", "20"}}},
                                 {"skipPosition", QVariantMap{{"top", "70"}, {"left", "24"}}}};
        // Both tours are merged into one run: two pictures and one picture give three steps,
        // numbered from 0.
        useTours({tour("a", {"Step 1", "Step 2"}, {{"backgroundOpacity", "0.6"}}), tour("b", {"Step 3"}, custom)});
        app::TourOverlay *overlay = ask();
        ASSERT_NE(overlay, nullptr);
        const QString skin = QString::fromLatin1(appId);
        EXPECT_EQ(overlay->stepCount(), 3);
        EXPECT_FALSE(overlay->previousButton()->isVisibleTo(overlay));
        EXPECT_EQ(overlay->nextButton()->text(), app::translate("tours_next"));
        EXPECT_TRUE(overlay->skipButton()->hasFocus()) << "the skip button takes the focus";
        // With a button 80 wide, x must be at least 339, so its right edge ends at most one pixel
        // short of the window's.
        EXPECT_GE(overlay->skipButton()->x(), 420 - overlay->skipButton()->width() - 1) << "default: top right";
        shot("tour_first_step_" + skin);

        overlay->nextButton()->click();
        EXPECT_TRUE(overlay->previousButton()->isVisibleTo(overlay));
        EXPECT_EQ(overlay->previousButton()->text(), app::translate("tours_prev"));
        shot("tour_middle_step_" + skin);

        // click() from code does not move the focus, so the key walk has to start by placing it on
        // Next.
        overlay->nextButton()->setFocus();
        QTest::keyClick(overlay->nextButton(), Qt::Key_Up);
        EXPECT_TRUE(overlay->skipButton()->hasFocus()) << "Up from Next goes to the skip button";
        QTest::keyClick(overlay->skipButton(), Qt::Key_Down);
        EXPECT_TRUE(overlay->nextButton()->hasFocus());

        overlay->nextButton()->click();
        EXPECT_EQ(overlay->currentStep(), 2);
        EXPECT_EQ(overlay->nextButton()->text(), app::translate("tours_close"));
        // The band asks for left 24 and top 70; the limits of 30 and 60 leave a little room for
        // the layout.
        EXPECT_LE(overlay->skipButton()->x(), 30) << "its own band: at the left";
        EXPECT_GE(overlay->skipButton()->y(), 60);
        shot("tour_last_step_custom_bands_" + skin);
        overlay->previousButton()->click();
        EXPECT_EQ(overlay->currentStep(), 1);

        // Skips from step 1, in the first tour, yet the second tour is recorded too.
        QTest::keyClick(overlay->nextButton(), Qt::Key_Escape);
        EXPECT_TRUE(spinUntil([] { return app::shownTourOverlay() == nullptr; }));
        EXPECT_TRUE(spinUntil([&] { return seen() == QStringList{"a", "b"}; })) << "skipping marks every merged tour";
        EXPECT_FALSE(app::ProductTours::instance().tourShowing());
    }
}

// Nothing shows, and nothing is marked, while an ad dialog or another tour is up, or without pictures.
TEST_F(TourOverlayTest, ShowsNothingWhileSomethingElseIsUp)
{
    window->show();
    useTours({tour("a", {"Step 1"})});
    fakeTours.adDialog = true;
    EXPECT_EQ(ask(), nullptr);
    fakeTours.adDialog = false;
    // Sets by hand the flag that a shown tour holds, so the request meets a tour already up.
    app::ProductTours::instance().setTourShowing(true);
    EXPECT_EQ(ask(), nullptr);
    app::ProductTours::instance().setTourShowing(false);
    // Tour "a" was refused twice and must still count as unseen.
    EXPECT_TRUE(seen().isEmpty());

    useTours({tour("empty", {})});
    EXPECT_EQ(ask(), nullptr);
    EXPECT_FALSE(app::ProductTours::instance().tourShowing()) << "put back when there is nothing to show";

    // A picture that cannot be had still shows its step: the shade and the buttons.
    useTours({tour("broken", {"broken"})});
    app::TourOverlay *overlay = ask();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->nextButton()->isVisible());
}

}  // namespace
}  // namespace mirrow::test
